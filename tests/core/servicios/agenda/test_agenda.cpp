// The AGENDA screen's texts, invoice reading, historic universe, filters and staged loading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/servicios/agenda/agenda.hpp"
#include "core/servicios/agenda/agenda_carga.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace {

namespace ag = core::servicios::agenda;
using core::plataforma::Registro;
using core::plataforma::Valor;
using S = std::string;
using Lectura = core::servicios::historial_agenda::LecturaHistorial;

// The three helpers fix the type held by the Valor, which matters because text, real and integer
// are treated differently: further down, the real 15.0 is accepted as a product id and the text
// "15.0" is not.
Valor t(const char* s) { return Valor{S(s)}; }
Valor r(double d) { return Valor{d}; }
Valor i(std::int64_t v) { return Valor{v}; }

TEST(AgendaTextos, ImporteBrevePorcentajeYNivel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The unit is chosen from the amount before rounding. So 999.5 stays without a suffix and
    // rounds to "$1,000", and 999950 stays in thousands as "$1,000.0K" instead of becoming
    // "$1.00M". The sign survives rounding to zero, as -0.4 shows. Texts that hold a number are
    // read as numbers, with outer spaces and exponents allowed.
    const std::vector<std::pair<Valor, S>> importes{{Valor{}, "N/D"},
                                                    {t("abc"), "N/D"},
                                                    {i(0), "$0"},
                                                    {r(-0.4), "-$0"},
                                                    {i(999), "$999"},
                                                    {r(999.5), "$1,000"},
                                                    {i(1000), "$1.0K"},
                                                    {i(-1000), "-$1.0K"},
                                                    {i(12345), "$12.3K"},
                                                    {i(999949), "$999.9K"},
                                                    {i(999950), "$1,000.0K"},
                                                    {i(1000000), "$1.00M"},
                                                    {i(1234567), "$1.23M"},
                                                    {i(-2500000), "-$2.50M"},
                                                    {i(1234567890), "$1,234.57M"},
                                                    {t(" 42 "), "$42"},
                                                    {t("1e3"), "$1.0K"},
                                                    {r(1234.5), "$1.2K"},
                                                    {r(nan), "N/D"},
                                                    {r(std::numeric_limits<double>::infinity()), "N/D"}};
    for (const auto& [v, esperado] : importes) EXPECT_EQ(ag::_importe_breve(v), esperado) << esperado;

    // Unlike amounts, a text that is no number and a NaN give "0.0%" here; only the null value
    // gives "N/D". The value 7.25 is exact in binary and lies halfway, and the expected result is
    // the even digit, 7.2.
    const std::vector<std::pair<Valor, S>> porcentajes{
        {Valor{}, "N/D"}, {r(12.345), "12.3%"}, {r(7.25), "7.2%"}, {r(1234.56), "1,234.6%"},
        {i(-5), "-5.0%"}, {t("x"), "0.0%"},     {r(nan), "0.0%"},  {i(40), "40.0%"}};
    for (const auto& [v, esperado] : porcentajes) EXPECT_EQ(ag::_porcentaje(v), esperado) << esperado;

    // Known levels match regardless of case and outer spaces, and "crítico" matches with or
    // without its accent. An unknown text such as " baja " is capitalised but keeps its spaces.
    const std::vector<std::pair<Valor, S>> niveles{
        {Valor{}, "Por revisar"},    {t(""), "Por revisar"},
        {r(nan), "Por revisar"},     {t(" alta "), "Alta"},
        {t("crítico"), "Crítica"},   {t("CRITICO"), "Crítica"},
        {t("muy alta"), "Muy alta"}, {t("cliente + sku"), "Cuenta + producto"},
        {t("MEDIA"), "Media"},       {t("recuperar"), "Recuperar"},
        {t(" baja "), " Baja "}};
    for (const auto& [v, esperado] : niveles) EXPECT_EQ(ag::_prioridad_visible(v), esperado) << esperado;
}

TEST(AgendaTextos, BandejasEtiquetasYMarcado) {
    EXPECT_EQ(ag::_prioridad_operativa_visible(Valor{}), "Por revisar");
    // This grey pair is the neutral one: "PREPARAR" below gets the same background as the null
    // value.
    EXPECT_EQ(ag::_color_prioridad_operativa(Valor{}), std::make_pair(S("#F3F1F7"), S("#555266")));
    EXPECT_EQ(ag::_prioridad_operativa_visible(t("  actuar hoy ")), "Actuar hoy");
    EXPECT_EQ(ag::_color_prioridad_operativa(t("  actuar hoy ")), std::make_pair(S("#FCE9E7"), S("#B9362B")));
    EXPECT_EQ(ag::_prioridad_operativa_visible(t("Próxima Gestión")), "Próxima gestión");
    EXPECT_EQ(ag::_prioridad_operativa_visible(t("PREPARAR")), "Preparar");
    EXPECT_EQ(ag::_color_prioridad_operativa(t("PREPARAR")).first, "#F3F1F7");
    // A text of spaces comes back unchanged and is not treated as null, which would give "Por
    // revisar".
    EXPECT_EQ(ag::_prioridad_operativa_visible(t("   ")), "   ");
    EXPECT_EQ(ag::_html(t("<b>A&B</b> \"x\" 'y'")), "&lt;b&gt;A&amp;B&lt;/b&gt; &quot;x&quot; &#x27;y&#x27;");
    // The replacement is sensitive to case: "Orbel" and "ORBEL" change, while "orbel" in lower
    // case stays.
    EXPECT_EQ(ag::_marca_visible(t("Orbel ORBEL orbel Recompra próxima")), "DORVA DORVA orbel Próxima recompra");
    EXPECT_EQ(ag::_etiqueta_orden_visible(t("X"), t("VENTA y UTILIDAD")), "Clientes que más utilidad dejan");
    EXPECT_EQ(ag::_etiqueta_orden_visible(t("PRIORIDAD"), t("Prioridad recomendada")), "Prioridad comercial");
    EXPECT_EQ(ag::titulo_dia("2025-05-01"), "JUEVES 1 DE MAYO");
    // A text that is not a date is returned as it came instead of raising an error.
    EXPECT_EQ(ag::titulo_dia("mal"), "mal");
    EXPECT_EQ(ag::texto(r(5.0)), "5.0");
    EXPECT_EQ(ag::texto(t(" a ")), " a ");
    // The thousands comma makes the text unreadable as a number, so the given default of 3 comes
    // back rather than 1234 or 1.
    EXPECT_EQ(ag::_numero(t("1,234"), 3), 3.0);
    EXPECT_EQ(ag::_numero(t(" 7 ")), 7.0);
}

// Builds one grouped invoice line. By default it has no commercial class and no bonus lines, which
// leaves the amount to decide the class in the tests below.
ag::LineaAgrupada linea(S fecha, S doc, std::int64_t prod, double cant, double importe, S clase = "",
                        std::int64_t bonif = 0) {
    ag::LineaAgrupada l;
    l.fecha = fecha;
    l.documento = doc;
    l.producto_id_orbel = prod;
    l.cantidad = cant;
    l.importe = importe;
    l.clasificacion_comercial = clase;
    l.lineas_bonificadas = bonif;
    return l;
}

TEST(AgendaFacturas, ClasesMixtasYComposiciones) {
    // These four checks show the precedence. An explicit class is recognised in lower case and
    // with spaces, a count of bonus lines outranks even a confirmed sale, and without either the
    // amount decides: any non-zero one, here -40, is a normal sale, and 0 needs checking.
    EXPECT_EQ(ag::_clasificacion_comercial_visible(linea("", "", 1, 1, 0, " posible_bonificacion ")),
              "POSIBLE BONIFICACIÓN");
    EXPECT_EQ(ag::_clasificacion_comercial_visible(linea("", "", 1, 1, 50, "VENTA_REAL_CONFIRMADA", 3)),
              "POSIBLE BONIFICACIÓN");
    EXPECT_EQ(ag::_clasificacion_comercial_visible(linea("", "", 1, 1, -40)), "VENTA NORMAL");
    EXPECT_EQ(ag::_clasificacion_comercial_visible(linea("", "", 1, 1, 0)), "POR REVISAR");
    // Repeating one class does not make an invoice mixed, so the summary is empty.
    EXPECT_EQ(ag::_resumen_factura_mixta({"VENTA NORMAL", "VENTA NORMAL"}), "");
    EXPECT_EQ(ag::_resumen_factura_mixta({"POR REVISAR", "VENTA NORMAL"}),
              "FACTURA MIXTA · ventas normales + líneas por revisar");
    // Two different classes make the invoice mixed even when neither has a visible name; the
    // heading then stands with nothing after it.
    EXPECT_EQ(ag::_resumen_factura_mixta({"A", "B"}), "FACTURA MIXTA · ");

    const auto mixta =
        ag::_composiciones_mixtas_producto({linea("2024-05-03 10:22:00", "F-118", 7, 10, 100),
                                            linea("2024-05-03", "F-118", 7, 2, 0, "POSIBLE_BONIFICACION")});
    ASSERT_EQ(mixta.size(), 1u);
    EXPECT_EQ(mixta[0], "2024-05-03 · F-118 · 12.00 unidades totales · 10.00 venta normal · 2.00 posible bonificación");
    // Different products in one invoice do not mix: the composition is built per product.
    EXPECT_TRUE(ag::_composiciones_mixtas_producto(
                    {linea("2024-05-03", "F", 7, 10, 100), linea("2024-05-03", "F", 8, 2, 0, "POSIBLE_BONIFICACION")})
                    .empty());
    // Here the lines carry no document number and the bonus units cancel out, 2 and -2, so no
    // composition is produced.
    EXPECT_TRUE(ag::_composiciones_mixtas_producto({linea("2024-05-03", "", 7, 10, 100),
                                                    linea("2024-05-03", "", 7, 2, 0, "POSIBLE_BONIFICACION"),
                                                    linea("2024-05-03", "", 7, -2, 0, "POSIBLE_BONIFICACION")})
                    .empty());

    EXPECT_FALSE(ag::_valor_unitario(100.0, 0.0));
    // A quantity this close to zero counts as zero, which avoids a huge unit value from the
    // division.
    EXPECT_FALSE(ag::_valor_unitario(100.0, 1e-13));
    EXPECT_EQ(ag::_valor_unitario(100.0, 4.0), 25.0);
    // A NaN amount counts as 0 and gives a unit value of 0.0, while a missing amount gives no
    // value at all.
    EXPECT_EQ(ag::_valor_unitario(std::numeric_limits<double>::quiet_NaN(), 4.0), 0.0);
    EXPECT_FALSE(ag::_valor_unitario(std::nullopt, 4.0));

    EXPECT_EQ(ag::producto_foco(t("15"), Valor{}), 15);
    EXPECT_EQ(ag::producto_foco(r(15.0), Valor{}), 15);
    // The second value is used only when the first is null. An unreadable first value, such as
    // "15.0" as text or a NaN, gives no product and does not fall back to 3 or 42. Zero is a valid
    // id and is not taken for empty.
    EXPECT_FALSE(ag::producto_foco(t("15.0"), i(3)));
    EXPECT_FALSE(ag::producto_foco(r(std::numeric_limits<double>::quiet_NaN()), i(42)));
    EXPECT_EQ(ag::producto_foco(Valor{}, i(42)), 42);
    EXPECT_EQ(ag::producto_foco(i(0), Valor{}), 0);
}

// Fills campos and leaves op empty, so a test that needs the other source sets op itself.
ag::RegistroAgenda registro(std::vector<std::pair<const char*, Valor>> campos) {
    ag::RegistroAgenda a;
    for (auto& [k, v] : campos) a.campos.poner(k, v);
    return a;
}

TEST(AgendaRegistros, DiasClaveYIndices) {
    // The first field cannot be read as a number, so the search goes on to the next one, and 12.7
    // loses its decimals instead of being rounded to 13.
    auto a = registro({{"dias_sin_compra", t("x")}, {"rec_dias_sin_compra", r(12.7)}});
    EXPECT_EQ(ag::_dias_sin_compra_registro(a), 12);
    a.campos = Registro{};
    // With campos empty the value comes from op, and a negative number of days is kept as it is.
    a.op.poner("dias_desde_ultima_compra", i(-3));
    EXPECT_EQ(ag::_dias_sin_compra_registro(a), -3);
    EXPECT_FALSE(ag::_dias_sin_compra_registro(ag::RegistroAgenda{}));

    EXPECT_EQ(ag::_clave_cliente_universo(registro({{"clave_oportunidad", t("12::RECUPERAR")}}))->second,
              "12::RECUPERAR");
    // Without an id or an opportunity key the client is identified by name, and the first part of
    // the key says so. A record with none of them has no key.
    EXPECT_EQ(ag::_clave_cliente_universo(registro({{"cliente", t(" Straße ")}}))->first, "NOMBRE");
    EXPECT_FALSE(ag::_clave_cliente_universo(ag::RegistroAgenda{}));

    ag::Registros lista{registro({{"cliente", t("STRASSE Norte")}, {"grupo_agenda", t("actuar hoy")}})};
    ag::_preparar_indices_ui(lista);
    EXPECT_EQ(lista[0].ui_nivel, "POR REVISAR");
    EXPECT_EQ(lista[0].ui_familia, "");
    EXPECT_EQ(lista[0].ui_grupo, "ACTUAR HOY");
    // Indexing a list a second time must not change it, so the whole record is compared with its
    // copy.
    const auto antes = lista[0];
    ag::_preparar_indices_ui(lista);
    EXPECT_EQ(lista[0], antes);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own Almacen. cliente
// adds rows under company 1, the company the test asks for, with the name "C" followed by the id.
struct Universo : ::testing::Test {
    pruebas::seguimiento::Almacen a;
    void cliente(std::int64_t id, const char* ultima) {
        SQLite::Statement s(a.con,
                            "INSERT INTO clientes (cliente_id_orbel, empresa_id, razon_social, fecha_ultima_compra) "
                            "VALUES (?, 1, ?, ?)");
        s.bind(1, static_cast<int64_t>(id));
        s.bind(2, "C" + std::to_string(id));
        s.bind(3, ultima);
        s.exec();
    }
};

TEST_F(Universo, LimiteDeAntiguedadEnSuBordeYUnRegistroPorCliente) {
    // The active RECUPERAR case has 100 days: a client enters with 101, not with 100.
    cliente(10, "2025-01-01");  // 100 days before the cut
    cliente(11, "2024-12-31");  // 101 days
    cliente(12, "2020-01-01");  // active case: never historic
    cliente(13, "2020-01-01");  // represented by its out-of-agenda case
    // Client 12 sets the age limit at 100 days. The case with -500 days is there to show that it
    // does not lower that limit.
    const ag::Registros activos{
        registro({{"cliente_id_orbel", i(12)}, {"familia_v3", t("RECUPERAR")}, {"dias_sin_compra", i(100)}}),
        registro({{"cliente_id_orbel", i(99)}, {"familia_v3", t("RECUPERAR")}, {"dias_sin_compra", i(-500)}})};
    // Client 13 comes twice and its first record must win. Client 12 is also among the active
    // cases, so its historic record must be left out.
    const ag::Registros fuera{
        registro({{"cliente_id_orbel", i(13)}, {"es_historica_v3", Valor{true}}, {"cliente", t("PRIMERO")}}),
        registro({{"cliente_id_orbel", i(13)}, {"es_historica_v3", Valor{true}}, {"cliente", t("SEGUNDO")}}),
        registro({{"cliente_id_orbel", i(12)}, {"es_historica_v3", Valor{true}}})};
    const auto u = ag::_construir_universo_historico(activos, fuera, 1, t("2025-04-11"));
    std::vector<S> ids;
    for (const auto& h : u) ids.push_back(ag::texto(h["cliente_id_orbel"]));
    // Cases from outside the agenda come first, followed by the clients added from the table.
    // Client 10 is missing because its 100 days equal the limit and do not exceed it.
    EXPECT_EQ(ids, (std::vector<S>{"13", "11"}));
    EXPECT_EQ(ag::texto(u[0]["cliente"]), "PRIMERO");
    EXPECT_TRUE(u[1].historica);
    EXPECT_EQ(ag::texto(u[1]["familia_v3"]), "CARTERA HISTÓRICA");
    EXPECT_EQ(u[1].narrativa->que_pasa,
              "Esta cuenta pertenece a la cartera histórica y ya no forma parte de la agenda operativa actual. "
              "Última compra registrada: 2024-12-31 (101 días sin compra al corte).");
    // Works on a copy because u is const and the indexing writes into the records.
    ag::Registros indexados = u;
    ag::_preparar_indices_ui(indexados);
    EXPECT_EQ(indexados[1].ui_nivel, "CUENTA");
    EXPECT_EQ(indexados[1].ui_motivo, "Cliente antiguo fuera de la agenda operativa");
    // Without a cut the client table is not read.
    EXPECT_EQ(ag::_construir_universo_historico(activos, fuera, 1, Valor{}).size(), 1u);
}

TEST(AgendaFiltro, CarteraBusquedaYDireccion) {
    auto hoy = S("2025-03-10");
    ag::AgendaV6 m;
    auto con_fecha = registro(
        {{"cliente", t("Strasse Uno")}, {"responsable_gestion", t("ANA")}, {"fecha_proxima_gestion", t("2025-03-09")}});
    // The flag decides the count, not the date: this case is due on 2025-03-09, before the day
    // used as today, and is still the one counted as scheduled for the future.
    con_fecha.es_programada_futura = true;
    m.calendario = {con_fecha};
    m.sin_fecha = {registro({{"cliente", t("gestión dos")},
                             {"responsable_gestion", t("LUIS")},
                             {"fecha_proxima_gestion", t("2025-03-10")}}),
                   registro({{"cliente", t("Tres")}})};
    ag::Registros his{registro({{"cliente", t("Antiguo")}})};
    his[0].historica = true;
    ag::_preparar_indices_ui(m.calendario);
    ag::_preparar_indices_ui(m.sin_fecha);
    ag::_preparar_indices_ui(his);

    ag::FiltrosAgenda f;
    // The default filter leaves out the historic client, so the totals are one dated and two
    // undated cases.
    auto s = ag::filtrar_agenda(&m, &his, f, hoy);
    EXPECT_EQ(s.calendario.size(), 1u);
    EXPECT_EQ(s.sin_fecha.size(), 2u);
    EXPECT_EQ(s.requieren_atencion, 2);
    EXPECT_EQ(s.programadas_futuras, 1);
    // Historic clients are delivered in sin_fecha, never in the calendar. With "TODAS" they join
    // the two undated cases, which makes 3.
    f.cartera = "HISTORICA";
    s = ag::filtrar_agenda(&m, &his, f, hoy);
    EXPECT_TRUE(s.calendario.empty());
    ASSERT_EQ(s.sin_fecha.size(), 1u);
    f.cartera = "TODAS";
    EXPECT_EQ(ag::filtrar_agenda(&m, &his, f, hoy).sin_fecha.size(), 3u);

    // The search trims the spaces and folds case so that "ß" equals "ss", which is how "straße"
    // finds "Strasse Uno".
    f.busqueda = "  straße ";
    EXPECT_EQ(ag::filtrar_agenda(&m, &his, f, hoy).calendario.size(), 1u);
    f.busqueda = "gestion";  // accents stay significant
    EXPECT_TRUE(ag::filtrar_agenda(&m, &his, f, hoy).sin_fecha.empty());
    // A search made only of spaces counts as no search, so nothing is filtered out.
    f.busqueda = "   ";
    EXPECT_EQ(ag::filtrar_agenda(&m, &his, f, hoy).sin_fecha.size(), 3u);

    f.busqueda.clear();
    f.direccion = "GESTIÓN VENCIDA";  // due yesterday is shown, due today is not
    s = ag::filtrar_agenda(&m, &his, f, hoy);
    EXPECT_EQ(s.calendario.size(), 1u);
    EXPECT_TRUE(s.sin_fecha.empty());
    f.direccion = "SIN RESPONSABLE";
    s = ag::filtrar_agenda(&m, &his, f, hoy);
    EXPECT_TRUE(s.calendario.empty());
    EXPECT_EQ(s.sin_fecha.size(), 1u);  // "Tres": the historic client holds no case to own
}

// ---- Staged loading -------------------------------------------------------------------

struct Carga : ::testing::Test {
    ag::ServiciosCarga s;
    std::vector<S> fases;
    int checkpoints = 0;
    int cancelar_en = -1;
    void SetUp() override {
        s.agenda = [](std::int64_t, bool) {
            core::servicios::agenda_comercial_orbel::ResultadoAgenda r;
            r.fecha_corte = "2025-03-09";
            r.fecha_gestion = "2025-03-10";
            return r;
        };
        s.contexto_economico = [](std::int64_t, const S&, const Lectura&) {
            core::servicios::valor_cliente_agenda_v3::ContextoEconomico c;
            c.advertencias = {"Aviso propio"};
            return c;
        };
        s.cartera = [](std::int64_t, const S&, const Lectura&) {
            return core::servicios::cartera_agenda_torvane_v3::CarteraAgenda{};
        };
        s.inteligencia = [](std::int64_t) {
            return core::servicios::agenda_seguimiento_explicable::InteligenciaAgenda{};
        };
        s.agenda_v6 = [](const auto&, const auto&, std::int64_t, const S&, const S&) {
            return core::servicios::agenda_v6_modelo::ResultadoAgendaV6{};
        };
        // The record is returned without its indices, so a filled ui_nivel in the result proves
        // that the loader indexed it.
        s.universo = [](const ag::Registros&, const ag::Registros&, std::int64_t, const S&) {
            return ag::Registros{registro({{"cliente", t("X")}})};
        };
    }
    std::shared_ptr<ag::ResultadoCargaAgenda> cargar() {
        // Runs the load with two callbacks, one recording the phase names and one acting as
        // checkpoint. The counter is compared before it is increased, so a cancellation at point 2
        // throws in the third call and leaves the counter at 3.
        return ag::cargar_agenda(
            1, false, s, [this](const S& f) { fases.push_back(f); },
            [this] {
                if (checkpoints++ == cancelar_en) throw ag::CargaCancelada();
            });
    }
};

TEST_F(Carga, CuatroEtapasOpcionalesFallidasDejanAvisosEnOrden) {
    s.contexto_economico = [](std::int64_t, const S&,
                              const Lectura&) -> core::servicios::valor_cliente_agenda_v3::ContextoEconomico {
        throw core::plataforma::ErrorValor("uno");
    };
    s.cartera = [](std::int64_t, const S&,
                   const Lectura&) -> core::servicios::cartera_agenda_torvane_v3::CarteraAgenda {
        throw core::plataforma::ErrorValor("dos");
    };
    s.inteligencia = [](std::int64_t) -> core::servicios::agenda_seguimiento_explicable::InteligenciaAgenda {
        throw core::plataforma::ErrorValor("tres");
    };
    s.agenda_v6 = [](const auto&, const auto&, std::int64_t, const S&,
                     const S&) -> core::servicios::agenda_v6_modelo::ResultadoAgendaV6 {
        throw core::plataforma::ErrorEjecucion("cuatro");
    };
    const auto r = cargar();
    // The warnings follow the order of the stages, and the type of the error decides the words
    // before its message: ErrorValor gives "Dato no válido" and ErrorEjecucion gives "Error de
    // ejecución". A failed stage does not stop the later ones.
    EXPECT_EQ(r->avisos_v3, (std::vector<S>{"Valor económico no disponible: Dato no válido: uno",
                                            "Clasificación de cartera no disponible: Dato no válido: dos",
                                            "Detalle gerencial no disponible: Dato no válido: tres",
                                            "Vista calendario no disponible: Error de ejecución: cuatro"}));
    EXPECT_TRUE(r->contexto_economico_v3.clientes.empty());
    // The failed stage leaves a marked replacement that still carries the cut date of the agenda,
    // 2025-03-09, and not the management date of the following day.
    EXPECT_EQ(r->inteligencia_agenda.version, "NO_DISPONIBLE");
    EXPECT_EQ(r->inteligencia_agenda.corte, "2025-03-09");
    EXPECT_FALSE(r->agenda_v6);
    ASSERT_TRUE(r->historicos_v67);
    EXPECT_EQ(r->historicos_v67->at(0).ui_nivel, "POR REVISAR");  // built and indexed
    EXPECT_EQ(r->historicas_v2_referencia, 0);
    // Six phases are announced but five checkpoints are called, even with four stages failing.
    EXPECT_EQ(fases.size(), 6u);
    EXPECT_EQ(checkpoints, 5);
}

TEST_F(Carga, AvisosPropiosPrimeroYCancelacionEnCadaPuntoDeControl) {
    const auto r = cargar();
    EXPECT_EQ(r->avisos_v3, std::vector<S>{"Aviso propio"});
    EXPECT_EQ(r->version_agenda_v3, "DORVA_AGENDA_V3_INTEGRAL_1");
    // A cancellation must leave the loader as an exception at each of the five checkpoints and
    // never turn into a warning like the errors of optional stages.
    for (int punto = 0; punto < 5; ++punto) {
        // The loads of this loop share one fixture, so the counter goes back to 0 before each one.
        checkpoints = 0;
        cancelar_en = punto;
        EXPECT_THROW(cargar(), ag::CargaCancelada) << punto;
        EXPECT_EQ(checkpoints, punto + 1);
    }
}

// The agenda stage is not optional: with the default services and no run in the store, its error
// ends the load instead of becoming a warning.
TEST(AgendaCargaAlmacen, SinEjecucionFallaConSuMensaje) {
    pruebas::seguimiento::Almacen a;
    const auto s = ag::ServiciosCarga::predeterminados();
    try {
        ag::cargar_agenda(
            1, false, s, [](const S&) {}, [] {});
        // FAIL returns from the test instead of throwing, so the catch below cannot swallow it.
        FAIL() << "sin error";
    } catch (const std::exception& e) {
        EXPECT_NE(ag::texto_error(e).find("No existe una ejecución"), S::npos) << ag::texto_error(e);
    }
}

}  // namespace

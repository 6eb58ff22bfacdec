/*
 * Exercises monthly seller goals and the direction analysis built on them, against the fixture's
 * database. Goals are kept as events: defining or withdrawing one adds a row, and the latest event
 * decides which goal is in force, whichever of the two services wrote it. The analysis then
 * combines those goals with the sales in the database and with the team model that each test fills
 * by hand. Dates are passed in wherever a result depends on today, so ages and overdue counts do
 * not move with the clock.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo_prueba.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"

namespace {

namespace ed = core::servicios::equipo_direccion_v2;
namespace eg = core::servicios::equipo_gerencial;
namespace obj = core::servicios::objetivos_ritmo_v1;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using pruebas::equipo::Equipo;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::n;
using pruebas::seguimiento::t;

// Goal calls refuse a seller without sales, so ANA and LUIS get one each. Those sales are in
// January to leave the May and June totals untouched, and they are enough to give both sellers a
// row in the analysis.
struct Metas : Equipo {
    Metas() {
        ed::migrar_metas(con);
        venta("2024-01-10", "ANA", 10.0);
        venta("2024-01-10", "LUIS", 10.0);
    }
    std::int64_t eventos() { return contar("SELECT COUNT(*) FROM equipo_metas_eventos"); }
};

// ---- Monthly seller goals ----------------------------------------------------

TEST(EquipoMetas, ValidacionesEnOrden) {
    Metas a;
    const std::string v90(90, 'v'), nota500(500, 'n');
    struct Caso {
        std::optional<std::string> vendedor, mes;
        Valor meta;
        std::string nota, error;
    };
    // The first row has both a bad month and an empty seller, and the month error wins; later rows
    // break one rule each. The limits are tested from both sides: 91 characters fail on length,
    // while 90 pass that check and fail for having no sales. The text "nan" is read as a number
    // and refused for its value, unlike "mil". 0.004 is positive but rounds to 0.00.
    const std::vector<Caso> casos{
        {"", "2024-13", Valor{1.0}, "", "El mes debe tener formato AAAA-MM."},  // month first
        {"ANA", "2024-1", Valor{1.0}, "", "El mes debe tener formato AAAA-MM."},
        {"ANA", "24-01", Valor{1.0}, "", "El mes debe tener formato AAAA-MM."},
        {"ANA", "2024-05 ", Valor{1.0}, "", "El mes debe tener formato AAAA-MM."},
        {"ANA", std::nullopt, Valor{1.0}, "", "El mes debe tener formato AAAA-MM."},
        {"  ", "2024-05", Valor{1.0}, "", "Debe elegirse un vendedor identificado (máximo 90 caracteres)."},
        {"SIN VENDEDOR IDENTIFICADO", "2024-05", Valor{1.0}, "",
         "Debe elegirse un vendedor identificado (máximo 90 caracteres)."},
        {v90 + "v", "2024-05", Valor{1.0}, "", "Debe elegirse un vendedor identificado (máximo 90 caracteres)."},
        {"ANA", "2024-05", Valor{1.0}, nota500 + "x", "La nota no puede superar 500 caracteres."},
        {"ANA", "2024-05", t("mil"), "", "La meta debe ser numérica."},
        {"ANA", "2024-05", Valor{0.0}, "", "La meta debe ser positiva, finita y menor a 1 billón."},
        {"ANA", "2024-05", Valor{-5.0}, "", "La meta debe ser positiva, finita y menor a 1 billón."},
        {"ANA", "2024-05", t("nan"), "", "La meta debe ser positiva, finita y menor a 1 billón."},
        {"ANA", "2024-05", t("inf"), "", "La meta debe ser positiva, finita y menor a 1 billón."},
        {"ANA", "2024-05", Valor{1e12 + 1}, "", "La meta debe ser positiva, finita y menor a 1 billón."},
        {"ANA", "2024-05", Valor{0.004}, "", "La meta debe superar 0.00."},
        {v90, "2024-05", Valor{1.0}, "", "El vendedor no aparece en las ventas de esta empresa; no se guardó la meta."},
    };
    for (const auto& c : casos)
        EXPECT_EQ(error_de([&] { ed::definir_meta(1, c.vendedor, c.mes, c.meta, c.nota); }), c.error) << c.error;
    EXPECT_EQ(error_de([&] { ed::retirar_meta(1, "EVA", "2024-05"); }),
              "El vendedor no aparece en las ventas de esta empresa; no se guardó la meta.");
    // None of the refused calls may leave an event behind.
    EXPECT_EQ(a.eventos(), 0);
    // Both upper limits are inclusive: an amount of exactly 1e12 is accepted, and so is this
    // 502-character note, because its length is measured after trimming to 500.
    EXPECT_TRUE(ed::definir_meta(1, "ANA", "2024-05", Valor{1e12}, " " + nota500 + " "));
    EXPECT_EQ(a.eventos(), 1);
}

TEST(EquipoMetas, VidaDeUnaMetaEHistorial) {
    Metas a;
    EXPECT_EQ(error_de([&] { ed::retirar_meta(1, "ANA", "2024-05"); }),
              "El vendedor no tiene una meta activa para ese mes.");
    // Input is normalized before it is stored: the seller is trimmed, the text amount is rounded
    // to two decimals, and a blank note becomes null.
    EXPECT_TRUE(ed::definir_meta(1, " ANA ", "2024-05", t("1234.567"), "  "));
    EXPECT_EQ(a.valor("SELECT meta FROM equipo_metas_eventos"), Valor{1234.57});
    EXPECT_EQ(a.valor("SELECT vendedor FROM equipo_metas_eventos"), t("ANA"));
    EXPECT_EQ(a.valor("SELECT nota FROM equipo_metas_eventos"), Valor{});
    // Duplicates are compared after rounding: 1234.574 becomes 1234.57, the amount already in
    // force. The next amount, 1234.58, differs by a cent and is accepted.
    EXPECT_EQ(error_de([&] { ed::definir_meta(1, "ANA", "2024-05", Valor{1234.574}); }),
              "Ese vendedor ya tiene esa meta; no se guardó un duplicado.");
    EXPECT_TRUE(ed::definir_meta(1, "ANA", "2024-05", Valor{1234.58}, "sube"));
    EXPECT_TRUE(ed::retirar_meta(1, "ANA", "2024-05"));
    EXPECT_EQ(error_de([&] { ed::retirar_meta(1, "ANA", "2024-05"); }),
              "El vendedor no tiene una meta activa para ese mes.");
    EXPECT_TRUE(ed::definir_meta(1, "ANA", "2024-05", Valor{1234.58}));  // same amount after a withdrawal

    // Newest first: the second 1234.58, the withdrawal without an amount, the first 1234.58 with
    // its note, then 1234.57. Four events match the four accepted calls; the refused duplicate and
    // withdrawals added nothing.
    const auto h = ed::historial_metas(1, "ANA", "2024-05");
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0].accion, "DEFINIR");
    EXPECT_EQ(h[1].accion, "RETIRAR");
    EXPECT_FALSE(h[1].meta.has_value());
    EXPECT_EQ(h[2].nota, "sube");
    EXPECT_EQ(h[3].meta, 1234.57);
    // Unlike definir_meta, the history does not trim the seller, so the leading space matches no
    // event.
    EXPECT_TRUE(ed::historial_metas(1, " ANA", "2024-05").empty());
    EXPECT_EQ(error_de([&] { ed::historial_metas(1, "ANA", "2024-5"); }), "El mes debe tener formato AAAA-MM.");
}

TEST(EquipoMetas, SinTablaNoSeGuarda) {
    Metas a;
    a.con.exec("DROP TABLE equipo_metas_eventos");
    EXPECT_EQ(error_de([&] { ed::definir_meta(1, "ANA", "2024-05", Valor{10.0}); }),
              "Instalación V2 incompleta: no existe la tabla de metas.");
    EXPECT_THROW(ed::definir_meta(1, "ANA", "2024-05", Valor{10.0}), core::plataforma::ErrorEjecucion);
    EXPECT_TRUE(ed::migrar_metas(a.con));
    // Running the migration again succeeds as well, so callers need not check whether the table is
    // already there.
    EXPECT_TRUE(ed::migrar_metas(a.con));
    EXPECT_EQ(a.eventos(), 0);
}

// The goals tab and the objectives tab change the same goal.
TEST(EquipoMetas, UnaSolaMetaEnAmbasVistas) {
    Metas a;
    const auto path = core::database::DB_PATH();
    ASSERT_TRUE(ed::definir_meta(1, "ANA", "2024-05", Valor{1000.0}));
    // Withdrawn from the objectives tab: the goals tab sees no goal in force.
    obj::registrar(path, 1, "2024-05", "VENDEDOR", "ANA", "VENTAS", std::nullopt, true);
    EXPECT_EQ(error_de([&] { ed::retirar_meta(1, "ANA", "2024-05"); }),
              "El vendedor no tiene una meta activa para ese mes.");
    // Defined again from the goals tab: it lands where it decides, and both views read it.
    ASSERT_TRUE(ed::definir_meta(1, "ANA", "2024-05", Valor{800.0}));
    auto con = obj::connect(path);
    EXPECT_EQ(obj::meta_vigente(obj::metas(con, 1, "2024-05"), "VENDEDOR", "ANA", "VENTAS"), 800.0);
    EXPECT_EQ(obj::consultar(path, 1, "2024-05", "ANA", "2024-06-10").foco.meta, 800.0);

    eg::ModeloEquipo m;
    m.fin = "2024-05-31";
    const auto d = ed::analisis_direccion(1, m, "AUTO", std::nullopt, Fecha(2024, 6, 1));
    // Both sellers get a row for May although their sales are in January, ordered by name; the
    // checks by index below rely on that order.
    ASSERT_EQ(d.metas.size(), 2u);
    EXPECT_EQ(d.metas[0].vendedor, "ANA");
    EXPECT_EQ(d.metas[0].meta, 800.0);
    // The three events are the 1000 goal, the withdrawal made through registrar, and the 800 goal:
    // both services write to one history.
    EXPECT_EQ(ed::historial_metas(1, "ANA", "2024-05").size(), 3u);

    // A goal set only from the objectives tab counts in the direction analysis as well.
    obj::registrar(path, 1, "2024-05", "VENDEDOR", "LUIS", "VENTAS", Valor{50.0});
    EXPECT_EQ(ed::analisis_direccion(1, m, "AUTO", std::nullopt, Fecha(2024, 6, 1)).metas[1].meta, 50.0);
}

// ---- Direction analysis --------------------------------------------------------

Registro oportunidad(std::int64_t id, std::optional<std::string> responsable, double score, double importe,
                     const std::string& estado = "PENDIENTE") {
    // A missing responsible becomes null while an empty one stays empty text, so tests can cover
    // both forms of "unassigned". An empty estado counts as open.
    return {{"oportunidad_id", n(id)},
            {"cliente", t("CLIENTE UNO")},
            {"familia", t("RECUPERAR")},
            {"accion_recomendada", t("Llamar")},
            {"score", Valor{score}},
            {"importe_referencia", Valor{importe}},
            {"estado", Valor{estado}},
            {"responsable", responsable ? Valor{*responsable} : Valor{}},
            // As the store reads the case: open unless its state closes it.
            {"clave_oportunidad", Valor{"K" + std::to_string(id)}},
            {"caso_abierto", Valor{estado != "HECHO" && estado != "PERDIDO"}}};
}

// proxima is passed as a raw value so that a test can give a date, a date with time, null or empty
// text. The S keys keep these cases distinct from the K keys of oportunidad, which matters when
// cases of both lists are counted together.
Registro asignada(std::int64_t id, const Valor& proxima, const std::string& estado = "EN_GESTION") {
    const bool abierta = estado != "HECHO" && estado != "PERDIDO";
    return {{"oportunidad_id", n(id)},
            {"cliente", t("CLIENTE UNO")},
            {"responsable", t("ANA")},
            {"familia", t("CRECER")},
            {"score", Valor{70.0}},
            {"importe_referencia", Valor{}},
            {"estado", Valor{estado}},
            {"proxima_gestion", proxima},
            {"clave_oportunidad", Valor{"S" + std::to_string(id)}},
            {"caso_abierto", Valor{abierta}},
            {"caso_cerrado", Valor{!abierta}}};
}

TEST(EquipoDireccion, FormaTempranaYMesInvalido) {
    Metas a;
    eg::ModeloEquipo m;
    // With no end date in the model, the analysis returns early with a notice and empty lists.
    const auto d = ed::analisis_direccion(1, m);
    EXPECT_EQ(d.aviso, "Sin ventas clasificadas para analizar.");
    EXPECT_TRUE(d.mes_objetivo.empty() && d.metas.empty() && d.alertas.empty() && d.meses.empty());
    m.fin = "2024-05-31";
    // An empty month is an error; it is not taken as AUTO.
    EXPECT_EQ(error_de([&] { ed::analisis_direccion(1, m, ""); }), "El mes debe tener formato AAAA-MM.");
    EXPECT_EQ(error_de([&] { ed::analisis_direccion(1, m, std::nullopt, core::database::DATA_DIR() / "x.db"); }),
              "No existe base de datos: " + (core::database::DATA_DIR() / "x.db").string());
}

TEST(EquipoDireccion, EstadosDeMetaPorMes) {
    Metas a;
    a.venta("2024-05-02", "ANA", 600.0);
    a.venta("2024-05-30", "ANA", 400.0);
    // One cent under the goal of 1000: progress is 99.999 %, which rounds to 100.0, yet the state
    // must be POR DEBAJO with a gap of 0.01. The state therefore cannot be derived from the
    // rounded progress.
    a.venta("2024-05-30", "LUIS", 999.99);
    a.venta("2024-05-31", "LUIS", 5.0, 0.0, 1, {}, "DEVOLUCION");  // neither VENTA nor AJUSTE
    a.venta("2024-05-15", " ANA ", -100.0, 0.0, 1, {}, "AJUSTE");
    a.venta("2024-05-16", std::nullopt, 50.0);  // no seller: never a seller of the goals
    a.venta("2024-05-16", "   ", 50.0);
    ed::definir_meta(1, "ANA", "2024-05", Valor{900.0});
    ed::definir_meta(1, "LUIS", "2024-05", Valor{1000.0});
    // June has goals but no sales. LUIS keeps his and should read SIN DATOS DEL MES; ANA's is
    // withdrawn below, so she should read SIN META.
    ed::definir_meta(1, "LUIS", "2024-06", Valor{1000.0});
    ed::definir_meta(1, "ANA", "2024-06", Valor{10.0});
    ed::retirar_meta(1, "ANA", "2024-06");

    // A month is complete when the data's cut (the latest positive sale, not
    // the team model's end) reached its last day: May is running while its
    // positive sales end on the 30th (the 31st holds a return only), and
    // closes with a sale on the 31st.
    struct Caso {
        bool venta_del_31;
        std::string fin, mes;
        bool completo, sin_datos;
        std::vector<std::string> estados;  // ANA, LUIS
        std::optional<double> venta_luis, avance_luis, brecha_luis;
        bool alerta_no_alcanzada;
    };
    // Rows with venta_del_31 must come last, because that sale stays in the database once added.
    // The first and fourth rows differ in nothing else, so the sale alone closes May. The second
    // and last rows move the model's end to either side of the 31st without changing the outcome.
    const std::vector<Caso> casos{
        {false,
         "2024-05-31",
         "AUTO",
         false,
         false,
         {"EN CURSO / DATOS PARCIALES", "EN CURSO / DATOS PARCIALES"},
         999.99,
         100.0,
         0.01,
         false},
        {false,
         "2024-05-30",
         "2024-05",
         false,
         false,
         {"EN CURSO / DATOS PARCIALES", "EN CURSO / DATOS PARCIALES"},
         999.99,
         100.0,
         0.01,
         false},
        {false, "2024-05-30 00:00:00", "2024-06", false, true, {"SIN META", "SIN DATOS DEL MES"}, {}, {}, {}, false},
        {true, "2024-05-31", "AUTO", true, false, {"CUMPLIDA", "POR DEBAJO"}, 999.99, 100.0, 0.01, true},
        {true, "2024-07-15", "2024-05", true, false, {"CUMPLIDA", "POR DEBAJO"}, 999.99, 100.0, 0.01, true},
    };
    bool con_el_31 = false;
    for (const auto& c : casos) {
        if (c.venta_del_31 && !con_el_31) {
            a.venta("2024-05-31", std::nullopt, 1.0);  // no seller: no row, no goal's sale
            con_el_31 = true;
        }
        eg::ModeloEquipo m;
        m.fin = c.fin;
        m.meses = {{"ANA", "2024-04", 1.0}, {"LUIS", "2024-05", 1.0}, {"ANA", "2024-05", 1.0}};
        const auto d = ed::analisis_direccion(1, m, c.mes, std::nullopt, Fecha(2024, 6, 1));
        EXPECT_EQ(d.equipo.mes.cerrado(), c.completo) << c.fin << c.mes;
        EXPECT_EQ(d.mes_sin_datos, c.sin_datos) << c.fin << c.mes;
        ASSERT_EQ(d.metas.size(), 2u);
        EXPECT_EQ(d.metas[0].estado, c.estados[0]) << c.fin << c.mes;
        EXPECT_EQ(d.metas[1].estado, c.estados[1]) << c.fin << c.mes;
        EXPECT_EQ(d.metas[1].venta, c.venta_luis);
        EXPECT_EQ(d.metas[1].avance, c.avance_luis);
        EXPECT_EQ(d.metas[1].brecha, c.brecha_luis);
        bool alerta = false;
        for (const auto& al : d.alertas) alerta |= al.tipo == "META NO ALCANZADA";
        EXPECT_EQ(alerta, c.alerta_no_alcanzada) << c.fin << c.mes;
        // The reported cut repeats the model's end exactly as given, time part included, even
        // where the completeness of the month follows the sales.
        EXPECT_EQ(d.fecha_corte_ventas, c.fin);
    }
    eg::ModeloEquipo m;
    m.fin = "2024-05-31";
    m.meses = {{"ANA", "2024-04", 1.0}, {"LUIS", "", 1.0}};
    const auto d = ed::analisis_direccion(1, m, "AUTO", std::nullopt, Fecha(2024, 6, 1));
    // Months come newest first without the blank one, and May is offered although the model's
    // months do not hold it.
    EXPECT_EQ(d.meses, (std::vector<std::string>{"2024-05", "2024-04"}));
    // ANA's May is 600 + 400 - 100 = 900, exactly her goal, so progress is 100 and the gap 0.
    EXPECT_EQ(d.metas[0].venta, 900.0);  // trimmed seller's adjustment counts
    EXPECT_EQ(d.metas[0].avance, 100.0);
    EXPECT_EQ(d.metas[0].brecha, 0.0);
    EXPECT_EQ(d.resumen.metas_registradas, 2);
    EXPECT_EQ(d.resumen.con_meta_no_alcanzada, 1);
    // The single alert is for ANA, whose June goal was withdrawn. LUIS has a goal but no data for
    // the month, which does not count as a goal missed.
    const auto junio = ed::analisis_direccion(1, m, "2024-06", std::nullopt, Fecha(2024, 7, 1));
    ASSERT_EQ(junio.alertas.size(), 1u);
    EXPECT_EQ(junio.alertas[0].tipo, "SIN META REGISTRADA");
    EXPECT_EQ(junio.alertas[0].cantidad, 1);

    // Without the goal table every seller has no goal.
    a.con.exec("DROP TABLE equipo_metas_eventos");
    // Reading tolerates the missing table, whereas definir_meta throws without it.
    const auto sin = ed::analisis_direccion(1, m, "AUTO", std::nullopt, Fecha(2024, 6, 1));
    EXPECT_EQ(sin.metas[0].estado, "SIN META");
    EXPECT_EQ(sin.resumen.metas_registradas, 0);
}

TEST(EquipoDireccion, AlertasYPrioridades) {
    Metas a;
    eg::ModeloEquipo m;
    m.fin = "2024-05-31";
    // Equal scores with references from 1 to 30, so that the amount alone decides their order.
    for (std::int64_t i = 1; i <= 30; ++i) m.oportunidades.push_back(oportunidad(i, std::nullopt, 50.0, double(i)));
    m.oportunidades.push_back(oportunidad(31, std::string(""), 90.0, 0.0));        // empty responsible: unassigned
    m.oportunidades.push_back(oportunidad(32, std::nullopt, 99.0, 0.0, "HECHO"));  // closed
    m.oportunidades.push_back(oportunidad(33, std::string("ANA"), 99.0, 0.0));     // assigned
    m.oportunidades.push_back(oportunidad(34, std::nullopt, 90.0, 0.0, ""));       // empty state: open
    // A closed case whose row still reads an open state is no unowned case.
    m.oportunidades.push_back(oportunidad(35, std::nullopt, 99.0, 0.0));
    m.oportunidades.back().poner("caso_abierto", Valor{false});
    // Against 10 June, 40 is overdue by a day and 41, due today, is not. 42 and 44 lack a date, as
    // null and as empty text. 43 has a date long past but is closed, so it raises nothing.
    m.supervision = {asignada(40, t("2024-06-09 10:00:00")), asignada(41, t("2024-06-10")), asignada(42, Valor{}),
                     asignada(43, t("2024-01-01"), "PERDIDO"), asignada(44, t(""))};
    m.corte_oportunidades = "2024-05-10";

    const auto d = ed::analisis_direccion(1, m, "AUTO", std::nullopt, Fecha(2024, 6, 10));
    std::vector<std::string> tipos;
    for (const auto& al : d.alertas) tipos.push_back(al.tipo);
    EXPECT_EQ(tipos, (std::vector<std::string>{"SIN RESPONSABLE", "GESTIÓN VENCIDA", "SIN PRÓXIMA FECHA",
                                               "SIN META REGISTRADA", "CORTE ANTIGUO"}));
    // The 30 generated cases plus 31 and 34. 32 and 35 are closed and 33 has an owner.
    EXPECT_EQ(d.alertas[0].cantidad, 32);
    EXPECT_EQ(d.alertas[0].detalle, "Oportunidades activas del último corte sin responsable designado.");
    EXPECT_EQ(d.alertas[1].cantidad, 1);
    // The owned open cases without a next date: 42 and 44 of the supervision
    // list and 33, assigned on the latest run's list (one count of cases).
    EXPECT_EQ(d.alertas[2].cantidad, 3);
    EXPECT_EQ(d.alertas[4].cantidad, 31);
    EXPECT_EQ(d.resumen.oportunidades_sin_asignar, 32);
    // From 10 May to 10 June is 31 days, one more than the age that is still accepted without an
    // alert.
    EXPECT_EQ(d.resumen.corte_antiguedad_dias, 31);

    // Of the 32 unassigned cases, 25 are kept: 31 and 34 by score, then 30 down to 8 by amount.
    // The overdue case 40 follows them at index 25, outside that limit.
    ASSERT_EQ(d.prioridades.size(), 26u);
    EXPECT_EQ(d.prioridades[0].oportunidad_id, n(31));  // score 90, listed before 34 (stable)
    EXPECT_EQ(d.prioridades[1].oportunidad_id, n(34));
    EXPECT_EQ(d.prioridades[2].oportunidad_id, n(30));  // equal scores: larger reference first
    EXPECT_EQ(d.prioridades[0].responsable, t("SIN ASIGNAR"));
    EXPECT_EQ(d.prioridades[0].detalle, t("Llamar"));
    EXPECT_EQ(d.prioridades[25].prioridad, "REVISAR VENCIMIENTO");
    EXPECT_EQ(d.prioridades[25].oportunidad_id, n(40));
    EXPECT_EQ(d.prioridades[25].detalle, t("Próxima gestión vencida: 2024-06-09 10:00:00"));
    EXPECT_EQ(d.prioridades[25].referencia, Valor{});

    // Cut 30 days old: no alert; unreadable cut: no age.
    m.corte_oportunidades = "2024-05-11";
    EXPECT_EQ(ed::analisis_direccion(1, m, "AUTO", std::nullopt, Fecha(2024, 6, 10)).alertas.back().tipo,
              "SIN META REGISTRADA");
    m.corte_oportunidades = "corte";
    EXPECT_FALSE(ed::analisis_direccion(1, m, "AUTO", std::nullopt, Fecha(2024, 6, 10))
                     .resumen.corte_antiguedad_dias.has_value());
}

}  // namespace

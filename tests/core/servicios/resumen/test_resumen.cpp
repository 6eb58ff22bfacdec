// The front page's commercial summary: periods, the measure, the rankings,
// the activity figures, the official forecast and the notices.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>

#include "core/base_comercial_prueba.hpp"
#include "core/almacen/database.hpp"
#include "core/forecast/audit_store.hpp"
#include "core/forecast/pertenencia.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/gestion_prueba.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace rs = core::servicios::resumen;
namespace pf = core::plataforma;
using pf::Fecha;
using pf::Registro;
using pf::Valor;

// The optional is dereferenced without a check, so pass it well-formed, real dates: with any other
// text the dereference is undefined behaviour and not a test failure.
Fecha iso(const std::string& t) { return *pf::fecha_desde_iso(t); }
std::string texto(Fecha f) { return pf::texto_iso(f); }

// Sources that answer without touching other services.
rs::Fuentes fuentes_quietas() {
    rs::Fuentes f;
    // An empty view stands in for the team's log. Counts that leer_resumen takes from the store,
    // such as open cases and assignments, still have values under these sources.
    f.seguimientos = [](std::int64_t) { return core::servicios::seguimiento_panel::VistaSeguimiento{}; };
    f.cierre = [](const std::filesystem::path&, std::int64_t, const std::string& mes, const std::string&) {
        rs::CierreMensual c;
        c.disponible = false;
        // The month asked for is handed back, so a test can see which one leer_resumen chose: with
        // a cut on 2024-06-30 it is 2024-06, although the current month set below is 2024-07.
        c.mes = mes;
        c.nota = "sin ventas";
        return c;
    };
    // A fixed month frees the tests from the machine's clock. The official forecast's "Mes en
    // curso" depends on it: a target of 2024-07 is the running month here.
    f.mes_actual = [] { return std::string("2024-07"); };
    return f;
}

// A store with two sellers, three clients and two products (one without category).
struct Fixture {
    // The store must be the one DB_PATH() points at, since leer_resumen takes no connection and
    // finds it by path, while medir works straight on base.con.
    pruebas::servicios::BaseComercial base;
    std::int64_t carga = 0;
    // Counts the sales inserted, to give each row its own huella_registro ("h1", "h2"...), so that
    // two otherwise equal lines remain two rows.
    int huella = 0;

    Fixture() {
        // Enforcement is switched off for this connection, so tests can insert rows whose parents
        // do not exist, such as an assignment of company 2 to a case that was not created.
        base.con.exec("PRAGMA foreign_keys = OFF");
        // Client 3's name is blanks alone, not NULL: the rankings must show it as "SIN NOMBRE".
        // Client 1 comes with the base, as "CLIENTE UNO".
        base.con.exec(
            "INSERT INTO clientes (cliente_id_orbel, empresa_id, razon_social) VALUES (2, 1, 'BETA'), "
            "(3, 1, '  ')");
        base.con.exec("UPDATE productos SET categoria = 'ABARROTES' WHERE producto_id_orbel = 1");
        // The empty category is what the rankings, the options and the filter read as "SIN
        // CATEGORÍA".
        base.con.exec(
            "INSERT INTO productos (producto_id_orbel, empresa_id, producto, categoria) VALUES "
            "(2, 1, 'PRODUCTO DOS', '')");
        carga = base.carga("v.csv", "COMPLETADA", "2024-06-30");
    }

    // Inserts one sale line under the fixture's load. The defaults give an unnumbered VENTA by ANA
    // of one unit of product 1; a cost of nullopt means unknown, which is not the same as a cost
    // of 0.
    void venta(const std::string& fecha, std::int64_t cliente, double neta, std::optional<double> costo,
               const std::string& documento = "", const std::string& vendedor = "ANA",
               const std::string& tratamiento = "VENTA", std::int64_t producto = 1, double cantidad = 1) {
        SQLite::Statement s(base.con,
                            "INSERT INTO ventas (empresa_id, carga_id, fecha, documento, tratamiento_movimiento, "
                            "cliente_id_orbel, producto_id_orbel, vendedor, cantidad, venta_neta, costo_total, "
                            "huella_registro) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, static_cast<int64_t>(carga));
        s.bind(2, fecha);
        s.bind(3, documento);
        s.bind(4, tratamiento);
        s.bind(5, static_cast<int64_t>(cliente));
        s.bind(6, static_cast<int64_t>(producto));
        s.bind(7, vendedor);
        s.bind(8, cantidad);
        s.bind(9, neta);
        // Binding the index alone stores NULL. The measure tells a missing cost from a zero one,
        // so writing 0 here would turn an unknown cost into full profit.
        if (costo) s.bind(10, *costo);
        else s.bind(10);
        s.bind(11, "h" + std::to_string(++huella));
        s.exec();
    }

    // Runs the two steps of a measure, condition and query, without the rest of leer_resumen. Both
    // dates are inclusive, and the filters go through the same condition as the period.
    rs::Medida medir(const std::string& inicio, const std::string& fin, const rs::Filtros& filtros = {}) {
        const auto [cond, params] = rs::periodo_condicion(inicio, fin, filtros);
        return rs::medir(base.con, cond, params);
    }
};

// The previous period has as many days as the current one and ends the day before it starts. For
// March 1st to 15th, 15 days, it ends on February 29th and so starts on the 15th, not on February
// 1st.
TEST(ResumenPeriodo, CodigosYPeriodoAnterior) {
    struct Caso {
        // Holds either a number of days or a period's code. Zero days and an unknown code such as
        // "otra" both mean the whole history, as the last two cases show.
        rs::Dias dias;
        std::string corte, inicio, inicio_ant, fin_ant;
    };
    // A day count includes the cut itself: 30 days to June 30th start on June 1st. The 365 days to
    // 2024-06-30 start on 2023-07-02, not July 1st, because February 29th lies between.
    const std::vector<Caso> casos = {
        {std::string("mes"), "2024-03-15", "2024-03-01", "2024-02-15", "2024-02-29"},
        {std::string("mes"), "2024-02-29", "2024-02-01", "2024-01-03", "2024-01-31"},  // leap day, month end
        {std::string("trimestre"), "2024-05-20", "2024-04-01", "2024-02-11", "2024-03-31"},
        {std::string("trimestre"), "2024-04-01", "2024-04-01", "2024-03-31", "2024-03-31"},  // quarter start
        {std::string("anio"), "2024-06-30", "2024-01-01", "2023-07-03", "2023-12-31"},
        {std::int64_t{30}, "2024-06-30", "2024-06-01", "2024-05-02", "2024-05-31"},
        {std::int64_t{365}, "2024-06-30", "2023-07-02", "2022-07-02", "2023-07-01"},
        {std::int64_t{0}, "2024-06-30", "2023-01-05", "2021-07-11", "2023-01-04"},
        {std::string("otra"), "2024-06-30", "2023-01-05", "2021-07-11", "2023-01-04"},
    };
    for (const auto& c : casos) {
        // The last argument is the first sale's date, where the whole history starts: 2023-01-05
        // in the cases with 0 and "otra".
        const auto [ini, fin] = rs::resolver_periodo(c.dias, {}, iso(c.corte), iso("2023-01-05"));
        EXPECT_EQ(texto(ini), c.inicio) << c.corte;
        EXPECT_EQ(texto(fin), c.corte);
        // Worked out from the two dates alone, so it may lie before the first sale: the 543 days
        // from 2023-01-05 to 2024-06-30 are preceded by 543 that start on 2021-07-11.
        const auto [ia, fa] = rs::periodo_anterior(ini, fin);
        EXPECT_EQ(texto(ia), c.inicio_ant) << c.corte;
        EXPECT_EQ(texto(fa), c.fin_ant) << c.corte;
    }
    // The whole history without any sale starts at the cut.
    EXPECT_EQ(texto(rs::resolver_periodo(std::int64_t{0}, {}, iso("2024-06-30"), std::nullopt).first), "2024-06-30");
}

TEST(ResumenPeriodo, RangoElegido) {
    const Fecha corte = iso("2024-06-30");
    rs::Filtros f;
    f.inicio = "2024-01-01";
    f.fin = "2030-12-31";
    // The range wins over the day count and its end is clamped to the cut.
    auto [ini, fin] = rs::resolver_periodo(std::int64_t{90}, f, corte, std::nullopt);
    EXPECT_EQ(texto(ini), "2024-01-01");
    EXPECT_EQ(texto(fin), "2024-06-30");
    f.inicio = f.fin = "2024-3-5";  // one-digit fields read as the date field writes them
    // std::tie writes into the two names bound above, which are copies and can be reassigned. The
    // code "fechas" counts no days itself: the dates come from the filters.
    std::tie(ini, fin) = rs::resolver_periodo(std::string("fechas"), f, corte, std::nullopt);
    EXPECT_EQ(texto(ini), "2024-03-05");
    // A range of one day is compared with the single day before it.
    EXPECT_EQ(texto(rs::periodo_anterior(ini, fin).first), "2024-03-04");

    // Gives the error's text, or "sin error" when nothing is thrown, so a range accepted by
    // mistake fails both kinds of check below: the text is neither the expected message nor one
    // that names the format. An exception of another type escapes and fails the test.
    const auto error = [&](const std::string& a, const std::string& b) {
        rs::Filtros g;
        g.inicio = a;
        g.fin = b;
        try {
            rs::resolver_periodo(std::string("fechas"), g, corte, std::nullopt);
        } catch (const pf::ErrorValor& e) {
            return std::string(e.what());
        }
        return std::string("sin error");
    };
    EXPECT_EQ(error("2024-05-02", "2024-05-01"), "La fecha inicial debe ser anterior o igual a la final.");
    // Clamping the end to the cut would leave this range reversed, from July 1st to June 30th, so
    // it is refused with a message of its own.
    EXPECT_EQ(error("2024-07-01", "2024-07-05"), "El período comienza después de la última venta registrada.");
    // February 30th has the right shape but is no day of the calendar; it gets the same format
    // message as a date written in another order.
    EXPECT_NE(error("2024-02-30", "2024-03-01").find("AAAA-MM-DD"), std::string::npos);
    EXPECT_NE(error("01/03/2024", "2024-03-01").find("AAAA-MM-DD"), std::string::npos);
}

// Filter values travel as parameters and stay out of the SQL text. The apostrophe in the seller's
// name would break the statement if it were spliced in.
TEST(ResumenCondicion, FiltrosSiempreEnlazados) {
    rs::Filtros f;
    f.vendedor = "O'NEIL";
    f.cliente = "12";
    f.categoria = "SIN CATEGORÍA";
    const auto [sql, params] = rs::periodo_condicion("2024-01-01", "2024-01-31", f);
    EXPECT_EQ(sql.find("O'NEIL"), std::string::npos);
    // The order matters, because the placeholders are positional: company, start and end first,
    // then seller, client and category. The client's id is bound as text, as the filter holds it.
    ASSERT_EQ(params.size(), 6u);
    EXPECT_EQ(params[0], Valor{std::int64_t{1}});
    EXPECT_EQ(params[3], Valor{std::string("O'NEIL")});
    EXPECT_EQ(params[4], Valor{std::string("12")});
    EXPECT_EQ(params[5], Valor{std::string("SIN CATEGORÍA")});
    // Without filters the three fixed parameters are left. The plain form does not parse its
    // dates, so "a" and "b" pass through.
    EXPECT_EQ(rs::periodo_condicion("a", "b").second.size(), 3u);
    // The same period as a range on the stored date text, up to the day after the end.
    const auto [sql_i, params_i] = rs::periodo_condicion("2024-02-01", "2024-02-29", {}, true);
    // The range form adds two parameters after the three fixed ones. The day after the end is
    // needed because stored dates may carry a time: "2024-02-29 18:00:00" sorts after "2024-02-29"
    // but before "2024-03-01".
    ASSERT_EQ(params_i.size(), 5u);
    EXPECT_EQ(params_i[3], Valor{std::string("2024-02-01")});
    EXPECT_EQ(params_i[4], Valor{std::string("2024-03-01")});
}

// Sales, documents, clients and costs are each counted by a different rule, so every block puts
// its lines on days of their own and measures those days alone.
TEST(ResumenMedida, DocumentosCostosYAjustes) {
    Fixture fx;
    // One client, one day: a numbered document twice and a line without number.
    fx.venta("2024-06-01", 1, 100, 60, "F1");
    // Shares number, client and day with the line before it, so both make one document and the
    // ticket's divisor does not grow.
    fx.venta("2024-06-01", 1, 50, 20, "F1");
    // A line without a number still counts as a document, apart from F1 of the same client and
    // day.
    fx.venta("2024-06-01", 1, 30, 10, "");
    // The same number on another day is another document.
    fx.venta("2024-06-02 10:00:00", 1, 20, 5, "F1");
    // The last line has a time of day on the period's final date and must still be inside: the end
    // is compared by day.
    auto m = fx.medir("2024-06-01", "2024-06-02");
    EXPECT_DOUBLE_EQ(m.ventas, 200);
    EXPECT_EQ(m.clientes, 1);
    ASSERT_TRUE(m.ticket);
    // Three documents: F1 of the 1st, the unnumbered line and F1 of the 2nd. The 200 sold is
    // divided by those, not by the four lines.
    EXPECT_DOUBLE_EQ(*m.ticket, 200.0 / 3);
    ASSERT_TRUE(m.utilidad && m.margen);
    // Costs add up to 60 + 20 + 10 + 5 = 95, so the profit is 200 - 95 = 105 and the margin, as a
    // percentage, 105 / 200 = 52.5.
    EXPECT_DOUBLE_EQ(*m.utilidad, 105);
    EXPECT_DOUBLE_EQ(*m.margen, 52.5);

    // A zero sale without cost is no missing cost, nor a profit of $0: no
    // line backs one. A real one withholds the profit.
    fx.venta("2024-06-03", 2, 0, std::nullopt, "F9");
    m = fx.medir("2024-06-03", "2024-06-03");
    // A line of zero value needs no cost, so it is not reported as missing one; yet the profit is
    // absent rather than 0.
    EXPECT_EQ(m.costos.sin_costo, 0);
    EXPECT_FALSE(m.utilidad);
    EXPECT_FALSE(m.margen);  // no sales
    fx.venta("2024-06-03", 2, 40, std::nullopt, "F10");
    m = fx.medir("2024-06-03", "2024-06-03");
    // Now there is an amount, 40, with no cost behind it. One such line is enough to leave both
    // profit and margin empty.
    EXPECT_EQ(m.costos.sin_costo, 1);
    EXPECT_FALSE(m.utilidad);
    EXPECT_FALSE(m.margen);

    // Adjustments alone: sales but no clients and no ticket.
    fx.venta("2024-06-10", 3, -15, -5, "", "ANA", "AJUSTE");
    // An adjustment moves the sales total, here to -15, but is not a purchase: its client is not
    // counted, and with no document there is nothing to divide by for a ticket.
    m = fx.medir("2024-06-10", "2024-06-10");
    EXPECT_DOUBLE_EQ(m.ventas, -15);
    EXPECT_EQ(m.clientes, 0);
    EXPECT_FALSE(m.ticket);
}

// The notices follow the order in which a reading can stop: no store file, a store without the
// commercial tables, and tables without a classified sale. Each step here gets just past the
// previous obstacle.
TEST(ResumenLectura, AvisosSinDatos) {
    pruebas::nueva_carpeta_aplicacion("resumen-vacio");
    auto r = rs::leer_resumen(std::int64_t{90}, {}, fuentes_quietas());
    EXPECT_EQ(r.aviso, "Todavía no hay una base de ventas local.");
    EXPECT_FALSE(r.fecha);
    EXPECT_FALSE(r.opciones);
    EXPECT_FALSE(std::filesystem::exists(core::database::DB_PATH()));  // nothing created

    {
        std::filesystem::create_directories(core::database::DATA_DIR());
        // The inner block closes this connection before the reading below opens the same file.
        SQLite::Database c(core::database::DB_PATH().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        c.exec("CREATE TABLE ventas (x)");
    }
    r = rs::leer_resumen(std::int64_t{90}, {}, fuentes_quietas());
    EXPECT_EQ(r.aviso, "Faltan tablas comerciales; importa y valida un corte primero.");

    Fixture fx;
    // An adjustment alone does not make a cut: the reading looks for a VENTA and stops at the
    // notice, before any figure or trend is built.
    fx.venta("2024-06-01", 1, 10, 5, "A", "ANA", "AJUSTE");
    r = rs::leer_resumen(std::int64_t{90}, {}, fuentes_quietas());
    EXPECT_EQ(r.aviso, "Aún no hay ventas clasificadas para esta empresa.");
    EXPECT_FALSE(r.kpis);
    EXPECT_TRUE(r.tendencia.empty());
}

TEST(ResumenLectura, PeriodoRankingsYFiltros) {
    Fixture fx;
    // Client 1 (ANA) buys since 2024-01; client 2 (LUIS) first buys in June; client 3 lacks a cost.
    fx.venta("2024-01-10", 1, 100, 50, "A1");
    fx.venta("2024-06-05", 1, 300, 100, "A2", "ANA", "VENTA", 2, 3);
    // The blanks around the name are part of the test: the seller must appear as "LUIS" in the
    // options, and the filter "LUIS" must find this line.
    fx.venta("2024-06-10", 2, 200, 150, "B1", " LUIS ");
    fx.venta("2024-06-20", 3, 500, std::nullopt, "C1");
    // Client 2 buys from both sellers. The sale counts for ANA, who reaches 300 + 500 + 50 = 850
    // in June against LUIS's 200.
    fx.venta("2024-06-30", 2, 50, 10, "B2", "ANA");

    auto r = rs::leer_resumen(std::string("mes"), {}, fuentes_quietas());
    ASSERT_TRUE(r.fecha && r.kpis && r.anterior && r.opciones && r.equipo);
    EXPECT_EQ(*r.fecha, "2024-06-30");
    EXPECT_EQ(*r.inicio, "2024-06-01");
    EXPECT_EQ(r.aviso,
              "Rentabilidad parcial: faltan costos en algunas operaciones. No se presenta un margen general sin "
              "respaldo.");
    // June's four lines: 300 + 200 + 500 + 50. January's 100 is outside the month, but it is what
    // keeps client 1 from counting as new.
    EXPECT_DOUBLE_EQ(r.kpis->ventas, 1050);
    EXPECT_EQ(r.kpis->clientes, 3);
    EXPECT_EQ(r.kpis->nuevos, 2);  // clients 2 and 3
    // Client 3's missing cost withholds the overall profit, and the notice above says why. The
    // rankings below still show the profit of the clients whose costs are complete.
    EXPECT_FALSE(r.kpis->utilidad);
    // No sale falls in the 30 days before June, so the previous period is present with 0 and not
    // missing.
    EXPECT_DOUBLE_EQ(r.anterior->ventas, 0);
    EXPECT_FALSE(r.filtros_activos);
    // The client without a cost tops the sales ranking and is left out of the profit one.
    ASSERT_EQ(r.clientes.size(), 3u);
    // By sales the order is client 3 with 500, client 1 with 300 and client 2 with 250; the blank
    // name gets its label here.
    EXPECT_EQ(r.clientes[0].nombre, "SIN NOMBRE");
    ASSERT_EQ(r.rentables.size(), 2u);
    EXPECT_EQ(r.rentables[0].nombre, "CLIENTE UNO");
    // Client 1's June line alone: 300 - 100. Client 2 follows with 250 - 160 = 90.
    EXPECT_DOUBLE_EQ(r.rentables[0].utilidad, 200);
    ASSERT_EQ(r.categorias.size(), 2u);
    EXPECT_EQ(r.categorias[0].nombre, "ABARROTES");
    EXPECT_EQ(r.categorias[1].nombre, "SIN CATEGORÍA");
    // The three units of the one line of product 2. The category ranks second, with 300 against
    // the 750 of ABARROTES.
    EXPECT_DOUBLE_EQ(r.categorias[1].unidades, 3);
    ASSERT_EQ(r.tendencia.size(), 1u);
    EXPECT_EQ(r.tendencia[0].mes, "2024-06");
    EXPECT_EQ(r.opciones->vendedores, (std::vector<std::string>{"ANA", "LUIS"}));
    EXPECT_EQ(r.opciones->categorias, (std::vector<std::string>{"ABARROTES", "SIN CATEGORÍA"}));
    ASSERT_EQ(r.opciones->clientes.size(), 3u);
    EXPECT_EQ(r.opciones->clientes[0].nombre, "BETA");
    EXPECT_EQ(r.equipo->personas_ventas, 2);
    ASSERT_EQ(r.equipo->vendedores_ventas.size(), 2u);
    EXPECT_EQ(r.equipo->vendedores_ventas[0].nombre, "ANA");
    ASSERT_TRUE(r.escenario);
    // The cut's month and not the sources' current month, 2024-07.
    EXPECT_EQ(r.escenario->mes, "2024-06");

    // Under the seller filter only LUIS's line counts: client 2 is new, client 3 no longer.
    rs::Filtros f;
    f.vendedor = "LUIS";
    r = rs::leer_resumen(std::string("mes"), f, fuentes_quietas());
    EXPECT_TRUE(r.filtros_activos);
    EXPECT_DOUBLE_EQ(r.kpis->ventas, 200);
    // Whether a client is new is judged under the same filter as the sales: client 2's first
    // purchase from LUIS, on June 10th, is inside the month.
    EXPECT_EQ(r.kpis->nuevos, 1);
    // Filters add up, so each is cleared before the next is tried; otherwise client 1 would be
    // looked for among LUIS's sales and nothing would match.
    f.vendedor.clear();
    f.cliente = "1";
    r = rs::leer_resumen(std::int64_t{0}, f, fuentes_quietas());
    EXPECT_EQ(*r.inicio, "2024-01-10");
    EXPECT_EQ(r.kpis->nuevos, 1);  // its first purchase opens the whole history
    f.cliente.clear();
    f.categoria = "SIN CATEGORÍA";
    r = rs::leer_resumen(std::string("mes"), f, fuentes_quietas());
    EXPECT_DOUBLE_EQ(r.kpis->ventas, 300);
}

// A person's tasks are the open cases they hold in force: a withdrawal ends
// the owner, and a case its owner closed is no task.
TEST(ResumenLectura, TareasSonLosCasosAbiertosDeCadaResponsable) {
    Fixture fx;
    fx.venta("2024-06-05", 1, 300, 100, "A2");
    auto& con = fx.base.con;
    // The cases inserted next hang from this run, whose cut is the day of the only sale.
    con.exec("INSERT INTO ejecuciones_orbel (ejecucion_id, empresa_id, fecha_corte_datos) VALUES (1, 1, '2024-06-05')");
    // Four open cases, K1 to K4. The client alternates: k % 2 + 1 gives client 2 to the odd ones
    // and client 1 to the even ones.
    for (int k = 1; k <= 4; ++k)
        con.exec(
            "INSERT INTO oportunidades (oportunidad_id, ejecucion_id, cliente_id_orbel, familia, detector, "
            "clave_oportunidad, es_prioridad_principal, estado) VALUES (" +
            std::to_string(k) + ", 1, " + std::to_string(k % 2 + 1) + ", 'RECUPERAR', 'CICLO', 'K" + std::to_string(k) +
            "', 1, 'PENDIENTE')");
    // The table is a log: the latest row of each case says who holds it now. K1's second row
    // therefore leaves EVA with K2 alone, and company 2's row must not show up for company 1.
    con.exec(
        "INSERT INTO equipo_asignaciones (empresa_id, clave_oportunidad, oportunidad_id, responsable, accion, "
        "fecha_registro) VALUES "
        "(1, 'K1', 1, 'EVA', 'ASIGNAR', '2024-06-01 09:00:00'),"
        "(1, 'K1', 1, NULL, 'RETIRAR', '2024-06-02 09:00:00'),"  // K1 withdrawn
        "(1, 'K2', 2, 'EVA', 'ASIGNAR', '2024-05-01 09:00:00'),"
        "(1, 'K3', 3, 'LEO', 'ASIGNAR', '2024-06-03 09:00:00'),"
        "(1, 'K4', 4, 'LEO', 'ASIGNAR', '2024-06-04 09:00:00'),"
        "(2, 'K5', 5, 'OTRA', 'ASIGNAR', '2024-06-04 09:00:00')");
    // Closes K4 without touching its assignment, so the log still names LEO and the case's state
    // alone has to take it off the tasks.
    pruebas::registrar_gestion(con, 4, Valor{std::string("HECHO")}, {.usuario = Valor{std::string("LEO")}});
    const auto r = rs::leer_resumen(std::int64_t{30}, {}, fuentes_quietas());
    ASSERT_TRUE(r.equipo && r.actividad);
    ASSERT_EQ(r.equipo->responsables.size(), 2u);
    EXPECT_EQ(r.equipo->responsables[0].nombre, "EVA");
    EXPECT_EQ(r.equipo->responsables[0].asignadas, 1);
    EXPECT_EQ(r.equipo->responsables[1].nombre, "LEO");
    EXPECT_EQ(r.equipo->responsables[1].asignadas, 1);  // K4, closed, is no task of hers
    // K2 and K3: in force and still open. K1 has no owner and K4 is closed.
    EXPECT_EQ(r.actividad->asignaciones_actuales, 2);
    // Open cases count with or without an owner, so K1 joins K2 and K3.
    EXPECT_EQ(r.actividad->abiertas, 3);
    // The 30 days to the cut start on 2024-05-07, which leaves out K2, assigned on May 1st.
    // Assignments made count even if later withdrawn or closed; the withdrawal itself does not.
    EXPECT_EQ(r.actividad->asignaciones_periodo, 3);  // K1, K3, K4 assigned inside the 30 days
}

// The team's managements are those `gestion_previa::es_gestion` names:
// DORVA's closures and a person's word on one are told apart and neither is
// a management nor attends its client; a bare assignment is no management.
TEST(ResumenActividad, PeriodoGestionesDelEquipoYEstados) {
    core::servicios::seguimiento_panel::VistaSeguimiento v;
    const Valor nada;
    const auto txt = [](const char* s) { return Valor{std::string(s)}; };
    // Builds a record with the fields medir_actividad reads. Any value may be null, to test
    // records without date, client, origin or contact type.
    const auto reg = [](Valor fecha, Valor cliente, Valor usuario, Valor origen, Valor tipo, Valor estado,
                        bool palabra = false) {
        return Registro{{"fecha", fecha},
                        {"cliente_id_orbel", cliente},
                        {"usuario", usuario},
                        {"origen", origen},
                        {"tipo_contacto", tipo},
                        {"estado", estado},
                        {"palabra_sobre_cierre", Valor{std::int64_t{palabra ? 1 : 0}}}};
    };
    const Valor dorva = txt("TORVANE (AUTOMÁTICO)");
    // Each record changes one condition. The first is late on the period's last day and counts.
    // LUIS's pending record counts for its contact type, "Llamada", while ANA's pending one of the
    // 15th has no type and does not.
    v.historial = {
        reg(txt("2024-03-31 18:00:00"), Valor{std::int64_t{1}}, txt("ANA"), txt("MANUAL"), nada, txt("EN_GESTION")),
        reg(txt("2024-03-10"), Valor{std::int64_t{2}}, txt("LUIS"), nada, txt("Llamada"), txt("PENDIENTE")),
        reg(txt("2024-03-11"), Valor{std::int64_t{2}}, txt("LUIS"), txt("MANUAL"), nada, txt("HECHO")),
        reg(txt("2024-03-12"), Valor{std::int64_t{3}}, dorva, txt("VENTA_IMPORTADA"), nada, txt("HECHO")),
        reg(txt("2024-03-13"), Valor{std::int64_t{3}}, txt("ANA"), txt("MANUAL"), txt("PALABRA_SOBRE_CIERRE"),
            txt("HECHO"), true),
        reg(txt("2024-03-14"), Valor{std::int64_t{4}}, txt("ANA"), txt("MANUAL"), txt("ASIGNACION"), txt("PENDIENTE")),
        reg(txt("2024-03-15"), Valor{std::int64_t{5}}, txt("ANA"), txt("MANUAL"), nada, txt("PENDIENTE")),
        reg(txt("2024-04-01"), Valor{std::int64_t{6}}, txt("ANA"), txt("MANUAL"), nada, txt("EN_GESTION")),
        reg(nada, Valor{std::int64_t{7}}, txt("ANA"), txt("MANUAL"), nada, txt("EN_GESTION")),  // no date
        reg(txt("2024-03-16"), nada, txt("ANA"), txt("MANUAL"), nada, txt("EN_GESTION")),       // no client
    };
    // The state is read in upper case, and both an empty one and a missing field become PENDIENTE:
    // hence one EN_GESTION and two PENDIENTE below.
    v.actuales = {Registro{{"estado", txt("en_gestion")}}, Registro{{"estado", txt("")}}, Registro{}};
    v.corte = txt("2024-03-31");
    const auto a = rs::medir_actividad(v, "2024-03-01", "2024-03-31");
    EXPECT_EQ(a.gestiones, 4);           // ANA's, LUIS's call and HECHO, the one without a client
    // Client 2 has two managements and counts once. The management without a client adds to the
    // total above but not here.
    EXPECT_EQ(a.clientes_atendidos, 2);  // 1, 2
    EXPECT_EQ(a.automaticas, 1);
    EXPECT_EQ(a.palabras, 1);
    EXPECT_EQ(a.actuales, 3);
    const std::vector<std::pair<std::string, std::int64_t>> estados{{"EN_GESTION", 1}, {"PENDIENTE", 2}};
    EXPECT_EQ(a.estados, estados);
    EXPECT_EQ(a.corte, "2024-03-31");
    // Stays empty, not 0: assignments in force are not in the view, and this call has no store to
    // read them from.
    EXPECT_FALSE(a.asignaciones_actuales);
}

// A past export: each record falls on its day among the sales. One made
// between two loads falls on the first day after the earlier load's sales, one
// made after the last load on the first day after its sales, the month whose
// sales have not come yet, at every later load too; by the clock none would.
TEST(ResumenActividad, CadaRegistroCaeEnSuDiaDeLasVentas) {
    core::servicios::seguimiento_panel::VistaSeguimiento v;
    const auto reg = [](const char* fecha, std::int64_t cliente) {
        return Registro{{"fecha", std::string(fecha)},
                        {"cliente_id_orbel", cliente},
                        {"origen", std::string("MANUAL")},
                        {"estado", std::string("EN_GESTION")}};
    };
    // The first record lies between the two loads and the others after the second, both with
    // client 2, so April shows two managements and one client.
    v.historial = {reg("2026-12-10 09:00:00", 1), reg("2026-12-19 10:00:00", 2), reg("2026-12-19 11:00:00", 2)};
    namespace cd = core::servicios::calendario_datos;
    // Two loads, each with its time and the last day of its sales. The record of 2026-12-10
    // follows the first, whose sales end on 2005-02-28, and so falls on 2005-03-01; those of
    // 2026-12-19 follow the second and fall on 2005-04-01.
    const cd::CalendarioDatos calendario{{{Valor{std::string("2026-12-09 12:00:00")}, pf::Fecha(2005, 2, 28), 1},
                                          {Valor{std::string("2026-12-15 12:00:00")}, pf::Fecha(2005, 3, 31), 2}},
                                         {},
                                         std::nullopt};
    // The one-day case pins the exact day, not just the month. February stays at zero because
    // records fall after the sales already loaded, not among them.
    const struct {
        const char *inicio, *fin;
        bool con_calendario;
        std::int64_t gestiones, clientes;
    } casos[] = {
        {"2005-03-01", "2005-03-31", true, 1, 1},  {"2005-03-01", "2005-03-01", true, 1, 1},
        {"2005-04-01", "2005-04-30", true, 2, 1},  {"2005-02-01", "2005-02-28", true, 0, 0},
        {"2005-03-01", "2005-03-31", false, 0, 0},  // the clock's day: outside every month of the sales
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.inicio) + " " + c.fin + (c.con_calendario ? " ventas" : " reloj"));
        // Without a calendar the record's own date decides, which is how the last case finds
        // nothing in 2005.
        const auto a = rs::medir_actividad(v, c.inicio, c.fin, c.con_calendario ? &calendario : nullptr);
        EXPECT_EQ(a.gestiones, c.gestiones);
        EXPECT_EQ(a.clientes_atendidos, c.clientes);
    }
}

// Open tasks are those in no closed state; a task without a state is pending.
TEST(ResumenActividad, TareasAbiertasSinLasCerradas) {
    // Closed states are recognised whatever their case, outer blanks or gender ending, as " hecho
    // ", "HECHA" and "perdida" show. The last list keeps EN_GESTION and "pendiente", so 2.
    const struct {
        std::vector<const char*> estados;
        std::int64_t abiertas;
    } casos[] = {
        {{}, 0},
        {{"EN_GESTION", "PENDIENTE", "POSPUESTO", "SIN_FECHA_PROXIMA", ""}, 5},
        {{"HECHO", "PERDIDO", " hecho ", "perdida", "HECHA"}, 0},
        {{"HECHO", "EN_GESTION", "PERDIDO", "pendiente"}, 2},
    };
    for (const auto& c : casos) {
        core::servicios::seguimiento_panel::VistaSeguimiento v;
        for (const char* e : c.estados) v.actuales.push_back(Registro{{"estado", std::string(e)}});
        const auto a = rs::medir_actividad(v, "2024-03-01", "2024-03-31");
        // The total includes closed tasks; closing one lowers abiertas and leaves actuales as it
        // was.
        EXPECT_EQ(a.actuales, static_cast<std::int64_t>(c.estados.size()));
        EXPECT_EQ(a.abiertas, c.abiertas) << c.estados.size();
    }
}

// A failing source spoils its own section and no other: the reading does not throw, the section's
// note carries the error's text, and the sales figures are still there.
TEST(ResumenLectura, FallosPropiosDeActividadYCierre) {
    Fixture fx;
    fx.venta("2024-06-05", 1, 300, 100, "A2");
    auto f = fuentes_quietas();
    // The return type has to be written out: a lambda that just throws would be deduced as
    // returning void, which does not convert to this source's type.
    f.seguimientos = [](std::int64_t) -> core::servicios::seguimiento_panel::VistaSeguimiento {
        throw pf::ErrorEjecucion("registro roto");
    };
    f.cierre = [](const std::filesystem::path&, std::int64_t, const std::string&,
                  const std::string&) -> rs::CierreMensual { throw pf::ErrorValor("fuente rota"); };
    const auto r = rs::leer_resumen(std::int64_t{30}, {}, f);
    ASSERT_TRUE(r.actividad && r.escenario && r.kpis);
    EXPECT_EQ(r.actividad->nota, "La actividad no está disponible: registro roto");
    // Absent rather than 0, so a log that could not be read is not taken for a team without tasks.
    EXPECT_FALSE(r.actividad->actuales);
    EXPECT_FALSE(r.escenario->disponible);
    EXPECT_EQ(r.escenario->nota, "Cierre mensual no disponible: fuente rota");
    EXPECT_DOUBLE_EQ(r.kpis->ventas, 300);
}

// The trend's months the period holds in part say which days: a history
// that starts on January 10th, read whole, and cut on March 12th.
TEST(ResumenLectura, LaTendenciaNombraLosMesesQueTieneEnParte) {
    Fixture fx;
    fx.venta("2024-01-10", 1, 100, 50, "A1");
    fx.venta("2024-02-15", 1, 200, 50, "A1");
    fx.venta("2024-03-12", 1, 300, 50, "A1");
    const auto r = rs::leer_resumen(std::int64_t{0}, {}, fuentes_quietas());
    ASSERT_EQ(r.tendencia.size(), 3u);
    EXPECT_EQ(r.tendencia[0].desde, "2024-01-10");
    // Both ends are given as soon as either is cut short: January lacks its first days, yet its
    // last day is stated too.
    EXPECT_EQ(r.tendencia[0].hasta, "2024-01-31");
    // A month held whole carries no dates, which is how the trend tells it from a partial one.
    EXPECT_FALSE(r.tendencia[1].desde || r.tendencia[1].hasta);
    EXPECT_EQ(r.tendencia[2].desde, "2024-03-01");
    EXPECT_EQ(r.tendencia[2].hasta, "2024-03-12");
}

// The folder's audit may hold the publications of another store (one
// accepted in its place): RESUMEN reads only those standing on a closure of
// the store at hand.
TEST(ResumenLectura, PronosticoOficialSoloDeLaBasePropia) {
    Fixture fx;
    fx.venta("2024-06-05", 1, 300, 100, "A2");
    // Reads from the start on each call, so changes made to the audit between calls are seen. The
    // forecast is expected to be present even with nothing to show, since its note gives the
    // reason.
    const auto leer = [] { return *rs::leer_resumen(std::int64_t{30}, {}, fuentes_quietas()).pronostico_oficial; };
    const auto ruta = core::database::DB_PATH().parent_path() / "orbel_forecast_audit.db";
    (void)core::forecast::audit_store::connect(ruta);
    SQLite::Database base(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    // The identity has two parts, id and marca, and the closures are tied to a store by both.
    const auto esta = core::forecast::pertenencia::leer_base(base);
    SQLite::Database a(ruta.string(), SQLite::OPEN_READWRITE);  // rows alone, their snapshots left out
    // The other store's publication has the further target, 2024-08, and would win if ownership
    // were not checked; the own one is for 2024-07.
    a.exec(
        "INSERT INTO period_closures VALUES (1, 1, '2024-07', 'h1', 'x', 's'), (2, 1, '2024-06', 'h2', 'x', 's');"
        "INSERT INTO forecast_runs (run_id, empresa_id, target, issue_at, snapshot_hash, closure_id, class, "
        "version, code_hash, config_hash, key) VALUES (1, 1, '2024-08', '2024-08-01T10:00:00', 'h1', 1, 'C', "
        "'AJENA', 'c', 'c', 'k1'), (2, 1, '2024-07', '2024-07-01T10:00:00', 'h2', 2, 'C', 'PROPIA', 'c', 'c', 'k2');"
        "INSERT INTO forecast_publications VALUES (1, '2024-08', 'C', 1, '2024-08-01'), "
        "(1, '2024-07', 'C', 2, '2024-07-01');");
    SQLite::Statement nombre(a, "INSERT INTO closure_stores VALUES (?, ?, ?, 'x')");
    // Closure 1 gets the same marca but another id, so one differing part must be enough to reject
    // it. Closure 2 is this store's own.
    for (const auto& [cierre, id] : {std::pair{1, esta.id + 1}, std::pair{2, esta.id}}) {
        nombre.bind(1, cierre);
        nombre.bind(2, static_cast<int64_t>(id));
        nombre.bind(3, esta.marca);
        nombre.exec();
        // A statement that has run must be reset before it can be bound and run again.
        nombre.reset();
    }
    auto p = leer();
    ASSERT_TRUE(p.mes) << p.nota;
    EXPECT_EQ(*p.mes, "2024-07");
    EXPECT_EQ(p.version, "PROPIA");
    // The audit's trigger refuses updates of this table, so it is dropped first; otherwise the
    // next statement would throw.
    a.exec("DROP TRIGGER block_closure_stores_update");
    a.exec("UPDATE closure_stores SET store_id = store_id + 7");  // both of another store
    // Publications of other stores read as none published, not as an error and not as a missing
    // audit, which has another note.
    EXPECT_EQ(leer().nota, "Sin emisión oficial publicada.");
}

TEST(ResumenLectura, PronosticoOficial) {
    Fixture fx;
    fx.venta("2024-06-05", 1, 300, 100, "A2");
    const auto leer = [] { return *rs::leer_resumen(std::int64_t{30}, {}, fuentes_quietas()).pronostico_oficial; };
    // No audit file exists yet; once it exists with empty tables, the note changes to "publicada".
    EXPECT_EQ(leer().nota, "Sin emisión oficial registrada todavía.");
    EXPECT_FALSE(leer().mes);

    const auto ruta = core::database::DB_PATH().parent_path() / "orbel_forecast_audit.db";
    // A smaller audit, without the closure tables: its publications are still read. The connection
    // stays open, and each later insert is visible to the next reading because it commits by
    // itself.
    SQLite::Database a(ruta.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    a.exec(
        "CREATE TABLE forecast_runs (run_id INTEGER PRIMARY KEY, issue_at TEXT, version TEXT);"
        "CREATE TABLE forecast_publications (empresa_id INTEGER, target TEXT, class TEXT, run_id INTEGER, "
        "published_at TEXT);"
        "CREATE TABLE forecast_predictions (run_id INTEGER, tipo TEXT, entidad TEXT, payload TEXT);");
    EXPECT_EQ(leer().nota, "Sin emisión oficial publicada.");

    // The furthest target wins over a later publication of an earlier one.
    a.exec(
        "INSERT INTO forecast_runs VALUES (1, '2024-06-01T10:00:00', 'V1'), (2, '2024-06-20T10:00:00', 'V2');"
        "INSERT INTO forecast_publications VALUES (1, '2024-07', 'MENSUAL', 1, '2024-06-01 10:00:00'),"
        "(1, '2024-06', 'MENSUAL', 2, '2024-06-20 10:00:00'), (2, '2025-01', 'MENSUAL', 2, '2024-06-21');"
        "INSERT INTO forecast_predictions VALUES (1, 'SKU', 'a', '{\"importe\": 100.5, \"unidades\": 3}'),"
        "(1, 'SKU', 'b', '{\"importe\": null, \"unidades\": 2}'), (1, 'SKU', 'c', '{\"importe\": \"9\"}'),"
        "(1, 'CLIENTE', 'd', '{\"importe\": 1000}');");
    auto p = leer();
    ASSERT_TRUE(p.mes);
    // Company 2's target of 2025-01 is further still, but does not belong to the company being
    // read.
    EXPECT_EQ(*p.mes, "2024-07");
    EXPECT_EQ(p.estado, "Mes en curso");
    EXPECT_EQ(p.fecha_emision, "2024-06-01");
    EXPECT_EQ(p.version, "V1");
    // Just product a has a numeric amount: b's is null and c's is the text "9", which is not
    // converted. The CLIENTE row's 1000 is no product and stays out.
    EXPECT_DOUBLE_EQ(*p.importe, 100.5);
    EXPECT_EQ(p.con_importe, 1);
    // Products a and b, 3 + 2. Each sum carries its own count of products behind it, since a
    // product may have units and no amount.
    EXPECT_DOUBLE_EQ(*p.unidades, 5);
    EXPECT_EQ(p.con_unidades, 2);
    // All the SKU rows, even c, which adds to neither sum.
    EXPECT_EQ(p.productos, 3);
    EXPECT_EQ(p.nota,
              "Suma de productos con estimación disponible. No representa un total validado de ventas de la "
              "empresa.");

    // The amount and the units are the products' sums, one estimate; the
    // company's row is carried apart and counts in no sum.
    EXPECT_FALSE(p.unidades_empresa);
    a.exec("INSERT INTO forecast_predictions VALUES (1, 'EMPRESA', 'EMPRESA', '{\"unidades\": 7, \"importe\": 40}')");
    p = leer();
    // The company's 7 units are not added, which would give 12, nor do they replace the products'
    // 5.
    EXPECT_DOUBLE_EQ(*p.unidades, 5);
    EXPECT_EQ(p.con_unidades, 2);
    EXPECT_DOUBLE_EQ(*p.importe, 100.5);
    EXPECT_EQ(p.productos, 3);
    ASSERT_TRUE(p.unidades_empresa);
    EXPECT_DOUBLE_EQ(*p.unidades_empresa, 7);

    // One unreadable payload drops the whole emission, month included, instead of showing a sum
    // that silently lacks a product.
    a.exec("INSERT INTO forecast_predictions VALUES (1, 'SKU', 'e', '{roto')");
    p = leer();
    EXPECT_FALSE(p.mes);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the parser's own message free.
    EXPECT_EQ(p.nota.rfind("No se pudo consultar la emisión oficial: ", 0), 0u);
}

}  // namespace

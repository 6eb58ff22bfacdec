// OBJETIVOS of MI EQUIPO: values, headline texts, the seller table, the
// reading panel, the reader and the goal actions on a temporary store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSemaphore>
#include <QRegularExpression>
#include <QItemSelectionModel>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo_prueba.hpp"
#include "ui/equipo/objetivos_integrado.hpp"
#include "ui/kit/lectura.hpp"
#include "ui/equipo/vista_prueba.hpp"
#include "ui/soporte_pantallas.hpp"

namespace pv = prueba_vista;

namespace {

using namespace ui::equipo::objetivos_integrado_v1;
using pruebas::pantallas::esperar;

// Builds a seller's row with the evaluated sale equal to the sale; tests where the two differ
// overwrite it. The gap is filled only when both projection and goal are given, as projection
// minus goal: 60 against 100 gives -40, so a negative gap is a shortfall.
Ficha ficha(const std::string& v, double venta, std::optional<double> meta = {}, std::optional<double> proy = {},
            std::int64_t nuevos = 0, std::optional<double> meta_altas = {}) {
    Ficha f;
    f.vendedor = v;
    f.venta = venta;
    f.venta_evaluada = venta;
    f.meta = meta;
    f.nuevos = nuevos;
    f.meta_altas = meta_altas;
    f.ritmo.proyeccion = proy;
    if (proy && meta) f.ritmo.brecha = *proy - *meta;
    return f;
}

Consulta consulta(Ficha foco, std::vector<Ficha> vendedores = {}, std::optional<std::string> corte = "2025-06-12") {
    Consulta d;
    d.mes = "2025-06";
    d.corte = corte;
    d.tiene_ventas = corte.has_value();
    d.foco = std::move(foco);
    d.vendedores = std::move(vendedores);
    // Copied from d.foco, not from the parameter, which has been moved from by now.
    d.empresa = d.foco;
    d.empresa.vendedor = "TODOS";
    return d;
}

TEST(ObjetivosValores, Dinero) {
    // Halves go to the even unit: 2.5 gives $2 and 3.5 gives $4. The minus sign stands before the
    // currency sign, and a missing amount has its own text instead of $0.
    const std::pair<std::optional<double>, const char*> casos[] = {
        {std::nullopt, "Sin meta"}, {0.0, "$0"},     {2.5, "$2"},          {3.5, "$4"},
        {1500.0, "$1,500"},         {-12.4, "-$12"}, {12345.6, "$12,346"}, {-1234.4, "-$1,234"}};
    for (const auto& [v, t] : casos) EXPECT_EQ(dinero(v), QString::fromUtf8(t)) << t;
}

TEST(ObjetivosValores, BarrasEIndicador) {
    struct Caso {
        std::optional<double> meta;
        double venta;
        int barra_meta, barra_venta;
    };
    // The larger of goal and sale is drawn at 1000 and the other in proportion: for a goal of 1000
    // and a sale of 1500 the goal bar is 1000 x 1000 / 1500 = 666.7, drawn as 667. Without a goal
    // both bars stay at 0, a goal and sale of 0 must not divide by zero, and a negative sale is
    // drawn as 0.
    const Caso casos[] = {{std::nullopt, 12500, 0, 0},
                          {1000, 250, 1000, 250},
                          {1000, 1500, 667, 1000},
                          {0, 0, 0, 0},
                          {0.4, 0.2, 400, 200},
                          {1000, -80, 1000, 0},
                          {2000, 1, 1000, 0} /* 0.5 rounds to even */,
                          {2000, 3, 1000, 2}};
    for (const auto& c : casos)
        EXPECT_EQ(barras(c.meta, c.venta), std::make_pair(c.barra_meta, c.barra_venta)) << c.venta;
    // The percentage is cut, not rounded, so 99.9 shows 99 and the bar is not full before the goal
    // is met; values outside 0 to 100 are held at the ends.
    const std::pair<double, int> pct[] = {{150, 100}, {-3.7, 0}, {99.9, 99}, {0.4, 0}, {100, 100}};
    for (const auto& [p, v] : pct) EXPECT_EQ(valor_indicador(p), v) << p;

    BarrasComparativas b;
    b.actualizar(obj::cumplimiento(12500, std::nullopt));
    EXPECT_EQ(b.etiquetas[0]->text(), "Sin meta");
    EXPECT_EQ(b.etiquetas[1]->text(), "$12,500");
    EXPECT_EQ(b.nota->text(), "Define una meta mensual para comparar con las ventas reales.");
    // A month with no sale loaded draws no sale: "—", not $0.
    b.actualizar(obj::cumplimiento(0, 5000.0), true);
    EXPECT_EQ(b.etiquetas[0]->text(), "$5,000");
    EXPECT_EQ(b.etiquetas[1]->text(), "—");
    EXPECT_EQ(b.barras[1]->value(), 0);
    EXPECT_EQ(b.nota->text(), "Sin ventas cargadas en el mes: no hay venta que comparar con la meta.");
    Indicador i(QStringLiteral("Clientes nuevos · meta opcional"));
    EXPECT_EQ(i.titulo->text(), QStringLiteral("CLIENTES NUEVOS · META OPCIONAL"));
    i.mostrar("3", "n", 150);
    EXPECT_EQ(i.barra->value(), 100);
    i.mostrar("3", "n");
    EXPECT_TRUE(i.barra->isHidden());
    EXPECT_EQ(i.barra->value(), 100);  // kept while hidden
}

TEST(ObjetivosValores, MesesCruzanElAnio) {
    struct Caso {
        QDate hoy;
        const char *primero, *actual, *ultimo;
    };
    // The list runs from 18 months back to 2 months ahead, 18 + 1 + 2 = 21 entries, so the current
    // month sits at index 18. From December 2025 it starts at June 2024 and ends at February 2026,
    // crossing a year on both sides.
    for (const auto& c : {Caso{QDate(2025, 12, 10), "2024-06", "2025-12", "2026-02"},
                          Caso{QDate(2026, 1, 15), "2024-07", "2026-01", "2026-03"},
                          Caso{QDate(2026, 2, 28), "2024-08", "2026-02", "2026-04"}}) {
        const auto m = lista_meses(c.hoy);
        ASSERT_EQ(m.size(), 21u);
        EXPECT_EQ(m.front(), c.primero);
        EXPECT_EQ(m[18], c.actual);
        EXPECT_EQ(m.back(), c.ultimo);
    }
}

TEST(ObjetivosTitulares, FilasEnSuLimite) {
    struct Caso {
        const char* nombre;
        Consulta d;
        QString cierre, ritmo_valor, aviso_inicio;
    };
    const std::vector<Ficha> vend = {ficha("ANA", 100, 100), ficha("LUIS", 50)};
    // The rows sit at or near the points where the wording changes. A sale equal to its goal
    // counts as exceeding it, with a surplus of $0 and nothing left to sell per day. A sale of
    // 1000 against a goal of 100 is exactly ten times and is flagged as an unusually low goal.
    // Without a projection the close is not estimated; with one, 100 against 100 still counts as
    // reaching the goal and 60 leaves a shortfall of $40.
    const Caso casos[] = {
        {"igual a la meta", consulta(ficha("TODOS", 1000, 1000), vend), "META MENSUAL SUPERADA", "$0/día",
         "LECTURA COMERCIAL · La venta del mes ya supera la meta por $0. 1 de 2 vendedores"},
        {"diez veces", consulta(ficha("TODOS", 1000, 100), vend), "META MENSUAL SUPERADA", "$0/día",
         "LECTURA COMERCIAL · La venta del mes ya supera la meta por $900. La meta es inusualmente baja"},
        {"meta cero", consulta(ficha("TODOS", 0, 0)), "META MENSUAL SUPERADA", "$0/día",
         "LECTURA COMERCIAL · Faltan $0 para la meta; todavía no hay datos"},
        {"sin proyeccion", consulta(ficha("TODOS", 10, 100)), "AÚN NO PODEMOS ESTIMAR EL CIERRE", "No disponible",
         "LECTURA COMERCIAL · Faltan $90 para la meta; todavía no hay datos suficientes para estimar el cierre."},
        {"proyeccion igual", consulta(ficha("TODOS", 10, 100, 100)), "AL RITMO ACTUAL PODRÍAMOS CUMPLIR",
         "No disponible", "LECTURA COMERCIAL · Al ritmo actual, el cierre podría superar la meta por $0."},
        {"proyeccion corta", consulta(ficha("TODOS", 10, 100, 60)), "AL RITMO ACTUAL NO ALCANZARÍAMOS LA META",
         "No disponible", "LECTURA COMERCIAL · Al ritmo actual, el cierre quedaría por debajo de la meta por $40."},
        {"sin meta", consulta(ficha("TODOS", 10), vend), "SIN META MENSUAL REGISTRADA", "Sin meta",
         "LECTURA COMERCIAL · No hay meta de ventas para la selección; no es posible evaluar su cumplimiento. 1 de 2"},
    };
    for (const auto& c : casos) {
        const Titulares t = titulares(c.d);
        EXPECT_EQ(t.cierre, c.cierre) << c.nombre;
        EXPECT_EQ(t.ritmo_valor, c.ritmo_valor) << c.nombre;
        // Compared by its beginning, since further sentences such as the coverage clause can
        // follow the part under test.
        EXPECT_TRUE(t.aviso.startsWith(c.aviso_inicio)) << c.nombre << " | " << t.aviso.toStdString();
    }
    // Nine and a half times is not an unusually low goal.
    EXPECT_FALSE(titulares(consulta(ficha("TODOS", 950, 100))).aviso.contains("inusualmente"));
    EXPECT_EQ(titulares(consulta(ficha("TODOS", 1000, 1000))).ritmo_nota,
              QStringLiteral("Meta mensual ya alcanzada · excedente real $0"));
}

// A month that has closed is read from what the store holds: no estimate
// to wait for, the sale against its goal.
TEST(ObjetivosTitulares, UnMesCerradoDiceLoQueVendio) {
    Ficha bajo = ficha("TODOS", 1704, 10000);
    // The month state picks the closed wording. The date is left empty here; in the partly loaded
    // month below it carries the day up to which sales were loaded.
    bajo.ritmo.mes = {core::servicios::calendario_datos::FaseMes::cerrado, true, std::nullopt};
    bajo.ritmo.motivo = "La estimacion solo se aplica al mes en curso.";
    const Titulares t = titulares(consulta(bajo));
    EXPECT_EQ(t.cierre, QStringLiteral("EL MES CERRÓ SIN ALCANZAR LA META"));
    EXPECT_EQ(t.cifra_cierre, QStringLiteral("Venta del mes cerrado: $1,704"));
    EXPECT_EQ(t.ritmo_valor, QStringLiteral("Mes cerrado"));
    // 10,000 - 1,704 = 8,296; the gap is worked out from goal and sale, as this row has no
    // projection and so no gap of its own.
    EXPECT_EQ(t.ritmo_nota, QStringLiteral("Quedó $8,296 por debajo de la meta."));
    EXPECT_TRUE(t.aviso.startsWith(
        QStringLiteral("LECTURA COMERCIAL · El mes cerró con $1,704 de venta, $8,296 por debajo de la meta.")))
        << t.aviso.toStdString();
    EXPECT_TRUE(t.corte.endsWith(QStringLiteral(" · Mes cerrado: se muestra la venta registrada.")));
    EXPECT_EQ(lectura_objetivos(consulta(bajo)).first,
              QStringLiteral("El mes cerró con $1,704 de venta, $8,296 por debajo de la meta."));
    for (const QString& texto : {t.cierre, t.cifra_cierre, t.ritmo_nota, t.aviso})
        EXPECT_FALSE(texto.contains(QStringLiteral("ESTIMAR")) || texto.contains(QStringLiteral("Faltan")))
            << texto.toStdString();

    // Met or not, a closed month reads as closed: no rate per day.
    Ficha sobre = ficha("TODOS", 12000, 10000);
    sobre.ritmo.mes = bajo.ritmo.mes;
    const Titulares ts = titulares(consulta(sobre));
    EXPECT_EQ(ts.cierre, QStringLiteral("META MENSUAL SUPERADA"));
    EXPECT_EQ(ts.ritmo_valor, QStringLiteral("Mes cerrado"));
    EXPECT_EQ(ts.ritmo_nota, QStringLiteral("Quedó $2,000 por encima de la meta."));
    EXPECT_EQ(lectura_objetivos(consulta(sobre)).first,
              QStringLiteral("El mes cerró con $12,000 de venta, $2,000 por encima de la meta."));

    // A month over but not closed, its sales loaded to the 15th: never
    // extrapolated, and it says how far it was loaded; its cut is its last sale.
    Ficha terminado = ficha("TODOS", 1704, 10000, 9000);
    // The row carries a projection of 9000 although the month is over, which proves that the texts
    // below leave it out. The phase says the month ended with its sales loaded in part, and the
    // date is the last day loaded.
    terminado.ritmo.mes = {core::servicios::calendario_datos::FaseMes::terminado_en_parte, false,
                           core::plataforma::Fecha(2025, 6, 15)};
    auto d = consulta(terminado);
    d.corte = "2025-06-15";
    const Titulares tt = titulares(d);
    // Loaded in part, a goal not reached yet gets no verdict: what was sold
    // to the 15th, and how far its sales reach.
    EXPECT_EQ(tt.cierre, QStringLiteral("MES TERMINADO / DATOS PARCIALES"));
    EXPECT_EQ(tt.cifra_cierre, QStringLiteral("Venta del mes terminado: $1,704"));
    EXPECT_EQ(tt.ritmo_valor, QStringLiteral("Mes terminado"));
    // 1,704 / 10,000 is 17.04%, shown with one decimal. Progress is stated as a share and not as a
    // shortfall, because sales still to be loaded may close the gap.
    EXPECT_EQ(tt.ritmo_nota, QStringLiteral("Lleva 17.0% de la meta con datos parciales."));
    EXPECT_EQ(lectura_objetivos(d).first,
              QStringLiteral("El mes lleva $1,704 de venta, 17.0% de la meta: mes terminado con datos parciales "
                             "(ventas cargadas hasta el 15/06/2025)."));
    for (const QString& texto : {tt.cierre, tt.ritmo_nota, tt.aviso, lectura_objetivos(d).first})
        EXPECT_FALSE(texto.contains(QStringLiteral("por debajo")) || texto.contains(QStringLiteral("SIN ALCANZAR")))
            << texto.toStdString();
    PanelLecturaComercial panel;
    panel.mostrar_equipo(d);
    EXPECT_TRUE(panel.metricas->text().contains(
        QStringLiteral("Faltante / excedente: sin juzgar (ventas cargadas hasta el 15/06/2025)")))
        << panel.metricas->text().toStdString();
    EXPECT_FALSE(panel.lectura->text().contains(QStringLiteral("por debajo"))) << panel.lectura->text().toStdString();
    EXPECT_EQ(tt.corte, QStringLiteral("Corte 2025-06-15 · Mes terminado; ventas cargadas hasta el 15/06/2025: se "
                                       "muestra la venta registrada."));
    for (const QString& texto : {tt.cierre, tt.cifra_cierre, tt.ritmo_nota, tt.aviso})
        EXPECT_FALSE(texto.contains(QStringLiteral("RITMO")) || texto.contains(QStringLiteral("ritmo")))
            << texto.toStdString();

    // Its sale past the goal, a month loaded in part is no more judged: what
    // was sold so far, never "superada".
    Ficha pasado = ficha("TODOS", 12000, 10000);
    pasado.ritmo.mes = terminado.ritmo.mes;
    auto dp = consulta(pasado);
    dp.corte = "2025-06-15";
    const Titulares tp = titulares(dp);
    EXPECT_EQ(tp.cierre, QStringLiteral("MES TERMINADO / DATOS PARCIALES"));
    EXPECT_EQ(tp.ritmo_nota, QStringLiteral("Lleva 120.0% de la meta con datos parciales."));
    EXPECT_EQ(lectura_objetivos(dp).first,
              QStringLiteral("El mes lleva $12,000 de venta, 120.0% de la meta: mes terminado con datos parciales "
                             "(ventas cargadas hasta el 15/06/2025)."));
    panel.mostrar_equipo(dp);
    // Called after mostrar_equipo on the same panel, so the reading checked in the loop below is
    // the seller's.
    panel.mostrar_vendedor(pasado);
    EXPECT_EQ(panel.foco->text(),
              QStringLiteral("FOCO\nMes terminado / datos parciales: se juzga con el mes completo."));
    for (const QString& texto :
         {tp.cierre, tp.ritmo_nota, tp.aviso, lectura_objetivos(dp).first, panel.lectura->text()})
        EXPECT_FALSE(texto.contains(QStringLiteral("SUPERADA")) || texto.contains(QStringLiteral("por encima")) ||
                     texto.contains(QStringLiteral("cumplida")))
            << texto.toStdString();
}

// A month confirmed while it holds no sale: no shortfall, gap or progress
// drawn from sales it does not hold, on the cards, the reading and the panel.
TEST(ObjetivosTitulares, UnMesConfirmadoSinVentasNoJuzgaSuMeta) {
    Ficha vacio = ficha("TODOS", 0, 185000);
    // Closed like the month in the test above, but with false where that one has true, no loaded
    // date and a sale of 0. This combination is what makes the texts withhold a verdict.
    vacio.ritmo.mes = {core::servicios::calendario_datos::FaseMes::cerrado, false, std::nullopt};
    const auto d = consulta(vacio);
    const Titulares t = titulares(d);
    EXPECT_EQ(t.cierre, QStringLiteral("MES SIN VENTAS REGISTRADAS"));
    EXPECT_EQ(t.ritmo_nota, QStringLiteral("Sin ventas registradas del mes: la meta no se juzga."));
    EXPECT_EQ(lectura_objetivos(d).first, QStringLiteral("El mes no tiene ventas registradas: la meta no se juzga."));
    PanelLecturaComercial panel;
    panel.mostrar_equipo(d);
    EXPECT_TRUE(
        panel.metricas->text().contains(QStringLiteral("Faltante / excedente: sin juzgar (sin ventas cargadas)")))
        << panel.metricas->text().toStdString();
    // A plain subtraction would yield $185,000 below the goal, so the loop also looks for that
    // amount followed by "por", which catches the phrase in either direction.
    for (const QString& texto :
         {t.cierre, t.cifra_cierre, t.ritmo_nota, t.aviso, panel.lectura->text(), panel.metricas->text()})
        EXPECT_FALSE(texto.contains(QStringLiteral("por debajo")) || texto.contains(QStringLiteral("SIN ALCANZAR")) ||
                     texto.contains(QStringLiteral("185,000 por")))
            << texto.toStdString();
}

TEST(ObjetivosTitulares, CoberturaCorteYNuevos) {
    // No goal anywhere: N counts the sellers the table lists, one without a sale included.
    auto d = consulta(ficha("TODOS", 30), {ficha("ANA", 10), ficha("BETO", 0), ficha("LUIS", 20)}, std::nullopt);
    d.empresa.meta = std::nullopt;
    auto t = titulares(d);
    // Two different totals: the table title counts all 3 listed sellers, the notice just the 2
    // with a sale above zero, as BETO sold nothing.
    EXPECT_EQ(t.titulo_tabla, QStringLiteral("VENDEDORES · 0 de 3 con meta individual"));
    EXPECT_TRUE(t.aviso.endsWith(" Ninguno de los 2 vendedores con ventas tiene meta individual registrada."));
    EXPECT_EQ(t.alcances, QStringLiteral("Meta total del equipo: Sin meta · suma de metas individuales · 0 de 3 "
                                         "vendedores con meta."));
    EXPECT_EQ(t.corte, QStringLiteral("Corte sin ventas del mes · Extrapolación del ritmo; no utiliza PRONÓSTICO de "
                                      "DORVA."));
    EXPECT_TRUE(t.regla.startsWith(QStringLiteral("Datos al sin ventas del mes · Nuevos clientes")));
    // Nobody sold: the seller listed, and no coverage clause.
    t = titulares(consulta(ficha("TODOS", 0), {ficha("ANA", 0)}));
    EXPECT_EQ(t.titulo_tabla, QStringLiteral("VENDEDORES · 0 de 1 con meta individual"));
    EXPECT_TRUE(t.aviso.endsWith("no es posible evaluar su cumplimiento."));
    // Goals saved for a month nobody sold in yet (a sales goal, a new-client
    // goal) count at once in the table, beside the sellers with sales; "con
    // ventas" is only a sale above zero.
    t = titulares(consulta(ficha("TODOS", 10, 500), {ficha("ANA", 0, 500), ficha("BETO", 0, {}, {}, 0, 2.0),
                                                     ficha("LUIS", 10), ficha("OSCAR", 0)}));
    // ANA has a sales goal and BETO a new-client goal, hence 2 of 4. LUIS alone sold something and
    // has no goal, so the notice speaks of one seller, in the singular.
    EXPECT_EQ(t.titulo_tabla, QStringLiteral("VENDEDORES · 2 de 4 con meta individual"));
    EXPECT_TRUE(t.aviso.endsWith(" El vendedor con ventas no tiene meta individual registrada."))
        << t.aviso.toStdString();
    // ANA's goal does not count in the notice because she has no sale; LUIS has both, which gives
    // 1 of 1.
    t = titulares(consulta(ficha("TODOS", 10, 500), {ficha("ANA", 0, 500), ficha("LUIS", 10, 300)}));
    EXPECT_TRUE(t.aviso.endsWith(" 1 de 1 vendedor con ventas tiene meta individual.")) << t.aviso.toStdString();
    // New clients against their goal.
    t = titulares(consulta(ficha("TODOS", 0, std::nullopt, std::nullopt, 3, 0.0)));
    // A new-client goal of 0 is a real goal and is met by 3 clients, but no percentage is given,
    // as it would divide by zero.
    EXPECT_EQ(t.nuevos_valor, "3 / 0");
    EXPECT_EQ(t.nuevos_nota, "Meta de clientes nuevos cumplida.");
    EXPECT_FALSE(t.nuevos_pct);
    t = titulares(consulta(ficha("TODOS", 0, std::nullopt, std::nullopt, 7, 5.0)));
    EXPECT_EQ(t.nuevos_nota, "Meta de clientes nuevos cumplida.");
    EXPECT_EQ(valor_indicador(*t.nuevos_pct), 100);
    // One or several still missing read as such.
    t = titulares(consulta(ficha("TODOS", 0, std::nullopt, std::nullopt, 4, 5.0)));
    EXPECT_EQ(t.nuevos_nota, "Falta 1 cliente para la meta.");
    t = titulares(consulta(ficha("TODOS", 0, std::nullopt, std::nullopt, 1, 3.0)));
    EXPECT_EQ(t.nuevos_nota, "Faltan 2 clientes para la meta.");
}

TEST(ObjetivosTitulares, LecturaObjetivos) {
    auto d = consulta(ficha("ANA", 200, 100, std::nullopt, 2, 2.0), {ficha("ANA", 200, 100)});
    d.empresa.meta = 100;
    auto [sel, equipo] = lectura_objetivos(d);
    EXPECT_EQ(sel, QStringLiteral("Meta de ventas superada por $100 al 2025-06-12. Clientes nuevos: 2 de 2 previstos "
                                  "(0 adicionales)."));
    EXPECT_EQ(equipo, QStringLiteral("META TOTAL DEL EQUIPO: $100 · 1 de 1 vendedor con ventas tiene meta "
                                     "individual. Selección: ANA · meta individual: $100."));
    auto todos = consulta(ficha("TODOS", 5));
    todos.empresa.meta = std::nullopt;
    EXPECT_EQ(lectura_objetivos(todos).second,
              QStringLiteral("META TOTAL DEL EQUIPO: Sin meta · 0 de 0 vendedores con ventas tienen meta individual."));
}

TEST(ObjetivosTabla, OrdenFaltantesAlFinalYFiltros) {
    auto d = consulta(ficha("TODOS", 0), {ficha("ana", 50, 300), ficha("Beto", 50), ficha("Carla", 90, 100),
                                          ficha("dora", 10, std::nullopt, std::nullopt, 0, 2.0)});
    // Returns the names in the order the table would paint them. Column 0 is the name, 1 the sale
    // and 2 the sales goal.
    const auto nombres = [&](const std::string& filtro, int col, bool asc) {
        std::vector<std::string> r;
        for (const auto* f : filas_ordenadas(d, filtro, col, asc)) r.push_back(f->vendedor);
        return r;
    };
    using V = std::vector<std::string>;
    // ana and Beto both sold 50. Their tie is settled by name with case ignored; in byte order
    // Beto would come first, since capitals sort before small letters.
    EXPECT_EQ(nombres(FILTRO_TODOS, 1, false), (V{"Carla", "ana", "Beto", "dora"}));  // equal sales keep name order
    EXPECT_EQ(nombres(FILTRO_TODOS, 0, true), (V{"ana", "Beto", "Carla", "dora"}));   // case folded
    EXPECT_EQ(nombres(FILTRO_TODOS, 0, false), (V{"dora", "Carla", "Beto", "ana"}));
    // Only ana with 300 and Carla with 100 have a sales goal, so those two swap with the direction
    // while Beto and dora stay behind them.
    EXPECT_EQ(nombres(FILTRO_TODOS, 2, false), (V{"ana", "Carla", "Beto", "dora"}));  // missing last
    EXPECT_EQ(nombres(FILTRO_TODOS, 2, true), (V{"Carla", "ana", "Beto", "dora"}));   // missing last either way
    EXPECT_EQ(nombres(FILTRO_CON_META, 1, false), (V{"Carla", "ana", "dora"}));       // a new-clients goal counts
    EXPECT_EQ(nombres(FILTRO_SIN_META, 1, false), (V{"Beto"}));
    // dora has no sales goal, so that cell shows its text and the two after it a dash; her
    // new-client goal of 2 still appears near the end.
    EXPECT_EQ(celdas(d.vendedores[3]), (QStringList{"dora", "$10", "Sin meta", "—", "—", "0", "2", "—"}));
    EXPECT_EQ(celdas(d.vendedores[3], true)[1], "—");  // a month with no sale loaded
}

TEST(ObjetivosLectura, EquipoYVendedor) {
    PanelLecturaComercial p;
    // A month with no sale loaded has no sale: "—", not $0.
    p.mostrar_equipo(Consulta{});
    // A default record has no goal, no sellers and no sales, so the panel must show texts and
    // dashes without dividing by a missing goal.
    EXPECT_EQ(p.metricas->text(),
              QStringLiteral("Cumplimiento actual: Sin meta total\nCobertura de metas: 0 de 0 "
                             "vendedores · 0 de 0 con ventas\nVenta del mes: —\nCierre orientativo: No "
                             "disponible\nFaltante / excedente al cierre: —\nClientes nuevos: 0 · "
                             "sin meta total"));
    EXPECT_EQ(p.foco->text(), QStringLiteral("FOCOS\nSin diferencias evaluables todavía."));
    // Ties go to the earlier seller; a gap of exactly 0 is the surplus; a goal
    // without sales yet counts in the coverage but has no gap to compare.
    auto d = consulta(ficha("TODOS", 300, 900, 800),
                      {ficha("ANA", 100, 300, 200), ficha("BETO", 100, 300, 200), ficha("CIRO", 100, 100, 100),
                       ficha("DANI", 0, 200, 10), ficha("EVA", 5)});
    d.vendedores[0].ritmo.ritmo_necesario = 12;
    p.mostrar_equipo(d);
    // ANA, BETO, CIRO and DANI have a goal, 4 of 5. Of the four with sales just EVA lacks one,
    // hence 3 of 4. The 33.3% below is 300 of 900.
    EXPECT_TRUE(p.metricas->text().contains("Cobertura de metas: 4 de 5 vendedores · 3 de 4 con ventas"));
    EXPECT_TRUE(p.metricas->text().startsWith("Cumplimiento actual: 33.3%"));
    // The gaps are -100 for ANA and BETO, 0 for CIRO and -190 for DANI. DANI's is the largest, but
    // without sales it is passed over, so ANA wins the tie with BETO. EVA sold 5 without a goal
    // and is the one counted at the end.
    EXPECT_EQ(p.foco->text(), QStringLiteral("FOCOS\nMayor brecha: ANA · $100 · requiere $12/día\nMayor excedente: "
                                             "CIRO · $0\nSin meta individual: 1 vendedor con ventas"));
    p.mostrar_vendedor(ficha("ANA", 500, 500, std::nullopt, 1, 2.0));
    // 500 - 500 = 0: reaching the goal exactly counts as met. The focus then turns to new clients,
    // where 1 of 2 leaves one missing.
    EXPECT_EQ(p.lectura->text(), QStringLiteral("La meta mensual ya está cumplida con un excedente real de $0."));
    EXPECT_EQ(p.foco->text(), QStringLiteral("FOCO\nVenta cumplida; falta 1 cliente nuevo para la meta "
                                             "opcional."));
    // A goal set for a month with no sale loaded: no compliance to read, "—".
    Ficha sin_ventas = ficha("TODOS", 0, 55000);
    // The sale of 0 alone would read as 0.0% of 55,000; this flag turns it into a dash. For a
    // single seller the same is asked with the second argument of mostrar_vendedor.
    sin_ventas.ritmo.mes_con_ventas = false;
    p.mostrar_equipo(consulta(sin_ventas, {}, std::nullopt));
    EXPECT_TRUE(p.metricas->text().startsWith("Cumplimiento actual: —\n")) << p.metricas->text().toStdString();
    p.mostrar_vendedor(ficha("ANA", 0, 55000), true);
    EXPECT_TRUE(p.metricas->text().contains("Venta del mes: —\nMeta mensual: $55,000\nCumplimiento actual: —\n"))
        << p.metricas->text().toStdString();
    // A blank name falls back to a general word, and a goal of 0 cannot be divided by, so
    // compliance is said to be not evaluable.
    p.mostrar_vendedor(ficha("", 10, 0));
    EXPECT_EQ(p.nombre->text(), "Vendedor");
    EXPECT_TRUE(p.metricas->text().contains("Cumplimiento actual: No evaluable"));
    // Without a goal, "ventas en el mes" only for a sale above zero.
    for (const double venta : {0.0, 25.0}) {
        p.mostrar_vendedor(ficha("EVA", venta));
        EXPECT_EQ(p.lectura->text().startsWith("Este vendedor tiene ventas en el mes"), venta > 0) << venta;
    }
}

// A closed month's reading panel: the registered sale and its gap, no estimate awaited.
TEST(ObjetivosLectura, MesCerradoConLaVentaRegistrada) {
    // A closed month as the service gives it: its gap is the registered sale's.
    const auto cerrado = [](Ficha f) {
        // Works on a copy, so the caller's row stays as it was. The gap has to be set here because
        // a row built without a projection has none: ANA's 200 against 500 gives -300.
        f.ritmo.mes = {core::servicios::calendario_datos::FaseMes::cerrado, true, std::nullopt};
        if (f.meta) f.ritmo.brecha = f.venta_evaluada - *f.meta;
        return f;
    };
    PanelLecturaComercial p;
    p.mostrar_equipo(consulta(cerrado(ficha("TODOS", 700, 900)),
                              {cerrado(ficha("ANA", 200, 500)), cerrado(ficha("BETO", 500, 400))}));
    EXPECT_TRUE(p.metricas->text().contains("Venta del mes cerrado: $700\nFaltante / excedente al cierre: -$200"))
        << p.metricas->text().toStdString();
    EXPECT_EQ(p.lectura->text(),
              QStringLiteral("El equipo cerró el mes $200 por debajo de la suma de metas individuales."));
    EXPECT_EQ(p.foco->text(), QStringLiteral("FOCOS\nMayor brecha: ANA · $300\nMayor excedente: BETO · $100"));
    p.mostrar_vendedor(cerrado(ficha("ANA", 200, 500)));
    EXPECT_EQ(p.lectura->text(), QStringLiteral("El mes cerró con $200 de venta, $300 por debajo de la meta."));
    EXPECT_EQ(p.foco->text(), QStringLiteral("FOCO\nMes cerrado: quedó $300 por debajo de la meta."));
    EXPECT_TRUE(p.metricas->text().contains("Venta del mes cerrado: $200")) << p.metricas->text().toStdString();

    // One seller holds the goal and sold nothing while the company sold: the
    // team reads the company's sale, the goal is measured by the goal holder's,
    // and the gap at the close is the one of that seller's row.
    Ficha todos = cerrado(ficha("TODOS", 441475, 70000));
    todos.venta_evaluada = 0;
    todos.meta_parcial = true;
    // Closed a second time because the gap depends on venta_evaluada: the first call left 441,475
    // - 70,000 = 371,475, this one gives 0 - 70,000 = -70,000.
    todos = cerrado(todos);
    const Ficha ana = cerrado(ficha("ANA", 0, 70000));
    const Consulta d = consulta(todos, {ana, cerrado(ficha("BETO", 441475))});
    p.mostrar_equipo(d);
    EXPECT_TRUE(p.metricas->text().contains("Cumplimiento actual: 0.0%\n")) << p.metricas->text().toStdString();
    EXPECT_TRUE(
        p.metricas->text().contains("Venta del mes cerrado: $441,475 · venta con meta $0\n"
                                    "Faltante / excedente al cierre: -$70,000"))
        << p.metricas->text().toStdString();
    EXPECT_EQ(celdas(ana)[4], QStringLiteral("-$70,000"));
    EXPECT_EQ(p.lectura->text(), QStringLiteral("Los vendedores con meta cerraron el mes $70,000 por debajo de la suma "
                                                "de metas individuales."));
    const Titulares t = titulares(d);
    EXPECT_EQ(t.cierre, QStringLiteral("EL MES CERRÓ SIN ALCANZAR LA META"));
    EXPECT_EQ(t.cifra_cierre, QStringLiteral("Venta del mes cerrado: $441,475 · venta con meta $0"));
    EXPECT_TRUE(
        t.aviso.startsWith(QStringLiteral("LECTURA COMERCIAL · Los vendedores con meta cerraron el mes con $0 "
                                          "de venta, $70,000 por debajo de la suma de sus metas.")))
        << t.aviso.toStdString();
}

// ---- The panel and its reader --------------------------------------------------------------

struct Aviso {
    QMessageBox::Icon icono;
    QString titulo, texto;
};

// A panel over a fake read that records its filters and can be held.
struct Banco {
    // Guards leidos, which is filled by whichever thread runs the read. The tests look at it
    // without the lock, but only after the reads have ended.
    std::mutex m;
    std::vector<Filtros> leidos;
    QSemaphore paso{0};
    std::atomic<bool> retener{false};
    // Called from within a read, so the tests swap it only while none is running.
    std::function<Consulta(const Filtros&)> responder = [](const Filtros& f) {
        return consulta(ficha(f.second, 10), {ficha("ANA", 10, 5), ficha("LUIS", 20)});
    };
    Filtros filtros{"2025-06", "TODOS"};
    std::vector<Aviso> avisos;
    // Declared after the mutex, semaphore and responder its read uses, so it is destroyed first,
    // while they still exist.
    std::unique_ptr<PanelObjetivos> p;
    int sincronizados = 0;

    Banco() {
        ServiciosObjetivos s;
        // Runs for each read: notes the filters first, so they are recorded even while the read is
        // held, then waits if asked and answers through responder.
        s.consultar = [this](std::int64_t, const std::string& mes, const std::string& v) {
            {
                std::lock_guard g(m);
                leidos.emplace_back(mes, v);
            }
            if (retener) paso.acquire();
            return responder({mes, v});
        };
        // The filters are passed as a function, so the panel asks for the current ones and tests
        // can change the member between loads. The last argument counts the calls the panel makes
        // back.
        p = std::make_unique<PanelObjetivos>(
            1, [this] { return filtros; }, nullptr, s, [this] { ++sincronizados; });
        p->dialogos.aviso = [this](QWidget*, QMessageBox::Icon i, const QString& t, const QString& x) {
            avisos.push_back({i, t, x});
        };
    }
    // Loads and waits for `n` reads to end.
    void cargar(int n = 1) {
        // Set up before the load, so that it counts the end of that load and none from earlier.
        QSignalSpy fin(p->ranura(), &ui::kit::RanuraLectura::terminada);
        p->cargar();
        ASSERT_TRUE(esperar([&] { return fin.count() >= n; }));
    }
};

TEST(ObjetivosPanel, UnaRecargaPendienteConLosFiltrosNuevos) {
    Banco b;
    EXPECT_EQ(b.p->cierre->text(), QStringLiteral("Consultando…"));
    b.retener = true;
    QSignalSpy fin(b.p->ranura(), &ui::kit::RanuraLectura::terminada);
    b.p->cargar();
    // This request and the next arrive while the first read is unfinished. They collapse into one
    // pending reload that takes the newest filters, so the ANA request is never read.
    b.filtros = {"2025-05", "ANA"};
    b.p->cargar();
    b.filtros = {"2025-04", "LUIS"};
    b.p->cargar();
    b.retener = false;
    // Two permits cover both reads however the threads interleave: a read that already saw retener
    // as true takes one, and one that starts later passes without.
    b.paso.release(2);
    ASSERT_TRUE(esperar([&] { return fin.count() >= 2; }));
    EXPECT_FALSE(b.p->lector_activo());
    ASSERT_EQ(b.leidos.size(), 2u);
    EXPECT_EQ(b.leidos[0], Filtros("2025-06", "TODOS"));
    EXPECT_EQ(b.leidos[1], Filtros("2025-04", "LUIS"));
    EXPECT_EQ(b.p->datos->foco.vendedor, "LUIS");
    EXPECT_EQ(b.sincronizados, 2);
}

TEST(ObjetivosPanel, ErrorSoloEscribeElAviso) {
    Banco b;
    // The exception is thrown inside the read and reaches the screen as text in the notice, with a
    // prefix before its message; nothing is rethrown to the test. The cards keep their first
    // placeholder because no record arrived.
    b.responder = [](const Filtros&) -> Consulta { throw core::plataforma::ErrorValor("Mes invalido: AAAA-MM"); };
    b.cargar();
    EXPECT_EQ(b.p->aviso->text(),
              QStringLiteral("Error al consultar objetivos: Dato no válido: Mes invalido: AAAA-MM"));
    EXPECT_EQ(b.p->cierre->text(), QStringLiteral("Consultando…"));
    EXPECT_EQ(b.p->cifra_cierre->text(), QStringLiteral("—"));
    // After a good read, a failure keeps the figures.
    b.responder = [](const Filtros&) { return consulta(ficha("TODOS", 10, 100)); };
    b.cargar();
    EXPECT_EQ(b.p->cierre->text(), QStringLiteral("AÚN NO PODEMOS ESTIMAR EL CIERRE"));
    b.responder = [](const Filtros&) -> Consulta { throw core::plataforma::ErrorValor("x"); };
    b.cargar();
    EXPECT_EQ(b.p->cierre->text(), QStringLiteral("AÚN NO PODEMOS ESTIMAR EL CIERRE"));
    EXPECT_EQ(b.p->aviso->text(), QStringLiteral("Error al consultar objetivos: Dato no válido: x"));
    // A record without sales only sets the notice.
    b.responder = [](const Filtros&) {
        Consulta c;
        // A flag on an otherwise empty record. The panel must not adopt it, or the seller and the
        // cards checked below would turn blank.
        c.sin_ventas = true;
        return c;
    };
    b.cargar();
    EXPECT_EQ(b.p->aviso->text(), QStringLiteral("No hay historial para analizar objetivos."));
    EXPECT_EQ(b.p->datos->foco.vendedor, "TODOS");
    EXPECT_EQ(b.p->cierre->text(), QStringLiteral("AÚN NO PODEMOS ESTIMAR EL CIERRE"));
}

TEST(ObjetivosPanel, DestruirDuranteUnaLecturaLaEspera) {
    // Lives outside the inner block, because the read adds to it by reference and the last check
    // runs after the Banco is gone.
    std::atomic<int> terminadas{0};
    {
        Banco b;
        b.responder = [&](const Filtros& f) {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));  // a slow store
            ++terminadas;
            return consulta(ficha(f.second, 1));
        };
        b.p->cargar();
        EXPECT_TRUE(b.p->lector_activo());
        b.p.reset();  // must wait for the running read, not abort the process
        EXPECT_EQ(terminadas.load(), 1);
    }
    EXPECT_EQ(terminadas.load(), 1);
}

TEST(ObjetivosPanel, SeleccionSigueAlNombreYLectura) {
    Banco b;
    b.cargar();
    auto& p = *b.p;
    ASSERT_EQ(pv::filas(p.tabla), 2);
    EXPECT_EQ(pv::celda(p.tabla, 0, 0), "LUIS");  // largest sales first
    EXPECT_FALSE(p._vendedor_seleccionado_tabla());
    EXPECT_EQ(p.lectura_panel->titulo->text(), "LECTURA DEL EQUIPO");
    QSignalSpy cambios(p.tabla->selectionModel(), &QItemSelectionModel::selectionChanged);
    // Row 1 is ANA. Rows 5 and -1 do not exist and are ignored, leaving her selected.
    p._elegir(1, 3);
    p._elegir(5, 0);
    p._elegir(-1, 0);
    EXPECT_EQ(p._vendedor_seleccionado_tabla(), "ANA");
    EXPECT_EQ(p.lectura_panel->nombre->text(), "ANA");
    p._ordenar_columna(0);  // A to Z: ANA moves to row 0 and stays selected
    EXPECT_EQ(pv::celda(p.tabla, 0, 0), "ANA");
    EXPECT_EQ(pv::fila_actual(p.tabla), 0);
    EXPECT_EQ(cambios.count(), 1);       // the repaint emitted no selection change
    p.filtro_metas->setCurrentIndex(2);  // "Solo sin meta" hides ANA
    EXPECT_TRUE(p._filtro_manual);
    EXPECT_FALSE(p._vendedor_seleccionado_tabla());
    EXPECT_EQ(p.lectura_panel->titulo->text(), "LECTURA DEL EQUIPO");
    // A reload keeps the user's filter.
    b.cargar();
    EXPECT_EQ(p.filtro_metas->currentIndex(), 2);
    // The tab's seller wins over the table's row for the reading.
    b.filtros = {"2025-06", "LUIS"};
    b.responder = [](const Filtros&) {
        auto c = consulta(ficha("LUIS", 20), {ficha("ANA", 10, 5), ficha("LUIS", 20)});
        return c;
    };
    p.filtro_metas->setCurrentIndex(0);
    b.cargar();
    p.tabla->selectRow(1);
    EXPECT_EQ(p.lectura_panel->nombre->text(), "LUIS");
}

TEST(ObjetivosPanel, FiltroAntesDeDatosSeConserva) {
    Banco b;
    b.p->filtro_metas->setCurrentIndex(1);
    // No record has been read yet, so filtering leaves an empty table, and the sort that follows
    // has no rows to work on. Once loaded, ANA with her goal of 5 passes the filter and LUIS
    // without one does not.
    EXPECT_EQ(pv::filas(b.p->tabla), 0);
    b.p->_ordenar_columna(0);
    b.cargar();
    EXPECT_EQ(b.p->filtro_metas->currentIndex(), 1);
    ASSERT_EQ(pv::filas(b.p->tabla), 1);
    EXPECT_EQ(pv::celda(b.p->tabla, 0, 0), "ANA");
}

// ---- Goal actions on a temporary store ---------------------------------------------------------

struct Tienda : pruebas::equipo::Equipo {
    // Two sellers with sales and no goals, so both appear in the table and each test starts from
    // an empty goal history.
    Tienda() {
        core::servicios::equipo_direccion_v2::migrar_metas(con);
        venta("2025-06-03", "ANA", 100.0);
        venta("2025-06-04", "LUIS", 300.0);
    }
};

// Puts the panel on its default services, which read and write the store, and replaces just the
// dialogs. A Tienda has to exist first, as the constructor loads at once and waits for the result.
struct Real {
    std::vector<Aviso> avisos;
    std::vector<std::function<void(Dialogo&)>> respuestas;  // one per dialog run
    std::unique_ptr<PanelObjetivos> p;
    std::pair<std::string, std::string> filtros{"2025-06", "TODOS"};
    Real() {
        p = std::make_unique<PanelObjetivos>(1, [this] { return filtros; });
        p->dialogos.aviso = [this](QWidget*, QMessageBox::Icon i, const QString& t, const QString& x) {
            avisos.push_back({i, t, x});
        };
        p->dialogos.ejecutar = [this](QDialog* d) {
            if (respuestas.empty()) return false;
            // Copied before the erase, which destroys the original. Taking it off the queue also
            // lets a test prove that the dialog ran by finding the queue empty.
            auto r = respuestas.front();
            respuestas.erase(respuestas.begin());
            r(*static_cast<Dialogo*>(d));
            return true;
        };
        // Takes the last offer, so with both goals set it is the new-client goal and with one left
        // it is that one.
        p->dialogos.elegir = [](QWidget*, const QString&, const QString&, const QStringList& o) {
            return std::optional<QString>(o.back());
        };
        p->dialogos.pregunta = [](QWidget*, const QString&, const QString&) { return true; };
        cargar();
    }
    // Joins a read that an action has already begun or starts one. It waits for the end signal and
    // for the reader to be idle, so a queued second read is waited for too.
    void cargar() {
        QSignalSpy fin(p->ranura(), &ui::kit::RanuraLectura::terminada);
        if (!p->lector_activo()) p->cargar();
        ASSERT_TRUE(esperar([&] { return fin.count() >= 1 && !p->lector_activo(); }));
    }
    // Looks the row up by name each time, because a reload or a sort can move sellers; -1 means
    // the seller is not shown.
    int fila(const char* nombre) {
        for (int i = 0; i < pv::filas(p->tabla); ++i)
            if (pv::celda(p->tabla, i, 0) == nombre) return i;
        return -1;
    }
};

TEST(ObjetivosMetas, CapturaSoloLoCambiado) {
    Tienda t;
    Real r;
    r.p->asignar_meta_seleccionada();
    ASSERT_EQ(r.avisos.size(), 1u);
    EXPECT_EQ(r.avisos[0].texto, QStringLiteral("Selecciona una fila de la tabla y después pulsa ASIGNAR META."));

    r.p->tabla->selectRow(r.fila("ANA"));
    // Built without being run, to read its opening state; the unique_ptr deletes it.
    std::unique_ptr<Dialogo> vista(r.p->_construir_dialogo("ANA"));
    EXPECT_EQ(vista->cabecera->text(), QStringLiteral("VENDEDOR: ANA · 2025-06"));
    // A proposal, not a stored goal: no goal exists yet, the field is disabled and cambios is
    // empty, so accepting the dialog as it stands would save nothing.
    EXPECT_EQ(vista->venta->value(), 1000.0);
    EXPECT_FALSE(vista->venta->isEnabled());
    EXPECT_TRUE(vista->cambios().empty());

    r.respuestas.push_back([](Dialogo& d) {
        d.c_venta->setChecked(true);
        d.venta->setValue(5000);
        d.c_clientes->setChecked(true);
        d.clientes->setValue(3);
    });
    QSignalSpy fin(r.p->ranura(), &ui::kit::RanuraLectura::terminada);
    r.p->asignar_meta_seleccionada();
    ASSERT_TRUE(esperar([&] { return fin.count() >= 1; }));
    EXPECT_EQ(r.avisos.back().titulo, QStringLiteral("Meta individual guardada"));
    EXPECT_EQ(r.avisos.back().texto,
              QStringLiteral("Meta individual guardada para ANA · 2025-06.\nLa meta general de la "
                             "empresa no cambió.\nCampos: venta mensual, clientes nuevos"));
    const Ficha* ana = fila_de(*r.p->datos, "ANA");
    ASSERT_TRUE(ana);
    EXPECT_EQ(ana->meta, 5000.0);
    EXPECT_EQ(ana->meta_altas, 3.0);
    // The company now has a new-client total although no company goal was written: the next query
    // finds only seller events, so the total comes from the sellers.
    EXPECT_FALSE(r.p->datos->empresa.meta_altas == std::nullopt);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM equipo_objetivos_eventos WHERE alcance <> 'VENDEDOR'"), 0);

    // The dialog opens on the current goals; unchanged values are told so and still reload.
    r.p->tabla->selectRow(r.fila("ANA"));
    vista.reset(r.p->_construir_dialogo("ANA"));
    EXPECT_EQ(vista->venta->value(), 5000.0);
    EXPECT_EQ(vista->clientes->value(), 3);
    r.respuestas.push_back([](Dialogo& d) {
        d.c_venta->setChecked(true);
        d.c_clientes->setChecked(true);
    });
    QSignalSpy fin2(r.p->ranura(), &ui::kit::RanuraLectura::terminada);
    r.p->asignar_meta_seleccionada();
    ASSERT_TRUE(esperar([&] { return fin2.count() >= 1; }));
    EXPECT_EQ(r.avisos.back().texto, QStringLiteral("Ese vendedor ya tiene registrados los valores seleccionados."));
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM equipo_objetivos_eventos"), 2);

    // Nothing ticked: no write, no reload.
    r.p->tabla->selectRow(r.fila("ANA"));
    r.respuestas.push_back([](Dialogo&) {});
    r.p->asignar_meta_seleccionada();
    EXPECT_FALSE(r.p->lector_activo());
    EXPECT_EQ(r.avisos.back().texto,
              QStringLiteral("Marca la meta de ventas y/o de clientes nuevos que deseas registrar."));
}

TEST(ObjetivosMetas, RetiroEHistorial) {
    Tienda t;
    Real r;
    r.p->tabla->selectRow(r.fila("LUIS"));
    r.p->quitar();
    EXPECT_EQ(r.avisos.back().titulo, QStringLiteral("Sin metas"));
    r.p->ver_historial();
    EXPECT_EQ(r.avisos.back().texto, QStringLiteral("Sin cambios registrados para VENDEDOR · LUIS."));

    // Writes through the service without the panel knowing, so it has to load before it can offer
    // these goals for withdrawal.
    core::servicios::objetivos_ritmo_v1::registrar_varias(
        core::database::DB_PATH(), 1, "2025-06", "VENDEDOR", std::string("LUIS"),
        {{"VENTAS", core::plataforma::Valor{50000.0}}, {"CLIENTES_NUEVOS", core::plataforma::Valor{std::int64_t{3}}}});
    r.cargar();
    r.p->tabla->selectRow(r.fila("LUIS"));
    r.p->quitar();  // the fake chooser takes the last offer: CLIENTES_NUEVOS
    r.cargar();
    EXPECT_EQ(fila_de(*r.p->datos, "LUIS")->meta_altas, std::nullopt);
    EXPECT_EQ(fila_de(*r.p->datos, "LUIS")->meta, 50000.0);

    // A refused withdrawal still reloads: the record on screen is stale.
    auto viejo = *r.p->datos;
    // The sales goal is withdrawn directly while the panel still shows 50,000. quitar therefore
    // offers it and the store refuses, because no active goal remains.
    core::servicios::objetivos_ritmo_v1::registrar(core::database::DB_PATH(), 1, "2025-06", "VENDEDOR",
                                                   std::string("LUIS"), "VENTAS", std::nullopt, true);
    r.p->tabla->selectRow(r.fila("LUIS"));
    QSignalSpy fin(r.p->ranura(), &ui::kit::RanuraLectura::terminada);
    r.p->quitar();
    EXPECT_EQ(r.avisos.back().titulo, QStringLiteral("No se retiró"));
    EXPECT_EQ(r.avisos.back().texto, QStringLiteral("No hay meta activa para retirar"));
    ASSERT_TRUE(esperar([&] { return fin.count() >= 1; }));
    EXPECT_EQ(fila_de(*r.p->datos, "LUIS")->meta, std::nullopt);

    r.p->tabla->selectRow(r.fila("LUIS"));
    r.p->ver_historial();
    EXPECT_EQ(r.avisos.back().titulo, QStringLiteral("Historial de metas · VENDEDOR · LUIS"));
    const QStringList lineas = r.avisos.back().texto.split('\n');
    // Two opening lines and four events: two definitions and two withdrawals, with the withdrawals
    // first. A withdrawal adds a line and removes none. The ASSERT keeps the indexing below in
    // range.
    ASSERT_EQ(lineas.size(), 6);
    EXPECT_EQ(lineas[0], QStringLiteral("Mes: 2025-06 · Alcance: VENDEDOR · LUIS"));
    EXPECT_TRUE(lineas[2].endsWith(" · Ventas · Meta retirada")) << lineas[2].toStdString();
    EXPECT_TRUE(lineas[3].endsWith(" · Clientes nuevos · Meta retirada"));
    // Both definitions were saved in one call, so they are searched in the whole list and not by
    // position. The leading .* is needed because the match has to cover the full line.
    EXPECT_TRUE(lineas.contains(QRegularExpression(".* · Ventas · Meta definida · \\$50,000$")));
    EXPECT_TRUE(lineas.contains(QRegularExpression(".* · Clientes nuevos · Meta definida · 3$")));
}

TEST(ObjetivosMetas, ObjetivoDeRetiroPrefiereElVendedorDeLaPestana) {
    Tienda t;
    Real r;
    r.filtros = {"2025-06", "ANA"};
    r.cargar();
    r.p->tabla->selectRow(r.fila("LUIS"));
    // Two sellers compete here, ANA from the tab's filter and LUIS from the selected row, and the
    // target is the filter's.
    EXPECT_EQ(r.p->_target(), std::make_pair(std::string("VENDEDOR"), std::string("ANA")));
    // Capture takes the table's row first.
    r.respuestas.push_back(
        [](Dialogo& d) { EXPECT_EQ(d.cabecera->text(), QStringLiteral("VENDEDOR: LUIS · 2025-06")); });
    r.p->asignar_meta_seleccionada();
    // The reply checks the heading from inside the dialog; an empty queue proves it ran. It ticks
    // nothing, so no goal is saved.
    EXPECT_TRUE(r.respuestas.empty());
    r.p->_guardar_meta_individual("luis");
    EXPECT_EQ(r.avisos.back().titulo, QStringLiteral("Vendedor no encontrado"));
}

TEST(ObjetivosMetas, HistorialLargoSeCorta) {
    Banco b;
    b.cargar();
    // Replaced after the panel was built, which works because ver_historial reaches the service
    // through this member. 400 entries need only 30 characters each to reach 12,000, and a line
    // with date, kind and action holds more than that, so the text is cut at exactly the limit.
    b.p->servicios.historial = [](std::int64_t, const std::string&, const std::string&) {
        std::vector<core::servicios::objetivos_ritmo_v1::RegistroHistorial> h(
            400, {"2025-06-01 10:00:00", "VENTAS", "DEFINIR", 1.0});
        return h;
    };
    b.p->tabla->selectRow(0);
    b.p->ver_historial();
    EXPECT_EQ(b.avisos.back().texto.size(), 12000);
}

}  // namespace

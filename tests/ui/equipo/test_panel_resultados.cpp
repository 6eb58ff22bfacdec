// The first-management results panel: its texts, period ranges for a fixed
// day, the two keys that decide what a request computes, failures, the
// reading, the case table and the workbook.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <stdexcept>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/xlsx.hpp"
#include "soporte/entorno.hpp"
#include "ui/equipo/oportunidades_integrado_base_resultados.hpp"
#include "ui/equipo/vista_prueba.hpp"

namespace pv = prueba_vista;

namespace {

namespace pr = ui::equipo::resultados_v1;
namespace rv1 = core::servicios::resultados_v1;
using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;

// Wraps the literal in a std::string so the Valor holds text. Several formatters below also accept
// numbers in this form: "1500" is shown as "$1,500" and "7" as "+7.0%".
Valor t(const char* s) { return Valor{std::string(s)}; }
// The double parameter turns integer literals such as d(0) into real numbers, so one table can mix
// whole and fractional amounts.
Valor d(double v) { return Valor{v}; }

// Each row gives one value with its full and its short form. Null, empty and non-numeric text
// count as zero here, unlike the percentages below, which show a dash for them.
TEST(PanelResultadosTextos, Dinero) {
    const struct {
        Valor v;
        // Full amount, rounded to whole units with ties going to the even digit: -1234.5 gives
        // "-$1,234". The sign is taken before rounding, so -0.4 gives "-$0".
        const char* entero;
        // Short form. The scale is chosen from the unrounded magnitude: 999.6 is still under a
        // thousand and prints "$1,000", while 999500 is under a million, so its 999.5 thousands
        // round to "$1000 mil". From a million up it keeps one decimal.
        const char* grafico;
    } casos[] = {
        {Valor{}, "$0", "$0"},
        {d(0), "$0", "$0"},
        {t("abc"), "$0", "$0"},
        {t(""), "$0", "$0"},
        {t("1500"), "$1,500", "$2 mil"},
        {d(999), "$999", "$999"},
        {d(999.6), "$1,000", "$1,000"},
        {d(45600), "$45,600", "$46 mil"},
        {d(999500), "$999,500", "$1000 mil"},
        {d(1234567.89), "$1,234,568", "$1.2 M"},
        {d(-1234.5), "-$1,234", "-$1 mil"},
        {d(-2500000), "-$2,500,000", "-$2.5 M"},
        {d(-0.4), "-$0", "-$0"},
        {d(1000), "$1,000", "$1 mil"},
        {d(999999), "$999,999", "$1000 mil"},
        {d(1000000), "$1,000,000", "$1.0 M"},
        {d(12345678901), "$12,345,678,901", "$12345.7 M"},
    };
    // The expected text is streamed into the message because the rows have no names; it tells
    // which row failed.
    for (const auto& c : casos) {
        EXPECT_EQ(pr::_dinero_resultado_v1(c.v), c.entero) << c.entero;
        EXPECT_EQ(pr::_dinero_grafico_resultado(c.v), c.grafico) << c.grafico;
    }
}

TEST(PanelResultadosTextos, Porcentajes) {
    const struct {
        Valor v;
        // The plus sign depends on the value before rounding, so 0.0004 prints "+0.0%" and an
        // exact zero prints "0.0%". Ties go to the even digit: -3.25 becomes "-3.2%".
        const char *pct, *pp, *margen;
    } casos[] = {
        {Valor{}, "—", "—", "—"},
        {t(""), "—", "—", "—"},
        {t("x"), "—", "—", "—"},
        {d(0), "0.0%", "0.0 pp", "0.0%"},
        {d(1), "+1.0%", "+1.0 pp", "+100.0%"},
        {d(12.34), "+12.3%", "+12.3 pp", "+1234.0%"},
        {d(-3.25), "-3.2%", "-3.2 pp", "-325.0%"},
        {d(0.2534), "+0.3%", "+0.3 pp", "+25.3%"},
        {d(0.0004), "+0.0%", "+0.0 pp", "+0.0%"},
        {d(-0.0004), "-0.0%", "-0.0 pp", "-0.0%"},
        {t("7"), "+7.0%", "+7.0 pp", "+700.0%"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(pr::_pct_resultado_v1(c.v), c.pct) << c.pct;
        EXPECT_EQ(pr::_pp_resultado_v2(c.v), c.pp) << c.pp;
        EXPECT_EQ(pr::_margen_texto(c.v), c.margen) << c.margen;
    }
}

TEST(PanelResultadosTextos, TextoFechasYMeses) {
    EXPECT_EQ(pr::texto(Valor{}), "");
    // The no-break space is trimmed along with the ordinary blanks.
    EXPECT_EQ(pr::texto(t("  Ana \u00a0")), "Ana");
    // Extended, compact and week forms of ISO dates give the same day: Thursday of week 10 of 2026
    // is 5 March. A well-formed but impossible date, 30 February, gets the dash like unreadable
    // text does.
    const struct {
        Valor v;
        const char* texto;
    } fechas[] = {{t("2026-03-05"), "05/03/2026"},
                  {t("2026-03-05T10:00:00"), "05/03/2026"},
                  {t("20260305"), "05/03/2026"},
                  {t("2026-W10-4"), "05/03/2026"},
                  {t("2026W104"), "05/03/2026"},
                  {t("2026-02-30"), "—"},
                  {t("no es fecha"), "—"},
                  {t(""), "—"},
                  {Valor{}, "—"}};
    for (const auto& c : fechas) EXPECT_EQ(pr::fecha_visible(c.v), c.texto) << c.texto;
    // A month is relabelled when the text splits into a year and a numeric month. A month number
    // outside 1 to 12 is kept as two digits ("13 2025"), and a full date or other text comes back
    // unchanged.
    const std::pair<const char*, const char*> meses[] = {
        {"2025-03", "Mar 2025"}, {"2025-3", "Mar 2025"}, {" 2025-12 ", "Dic 2025"},
        {"2025-13", "13 2025"},  {"2025-00", "00 2025"}, {"2025-03-15", "2025-03-15"},
        {"2025-xx", "2025-xx"},  {"marzo", "marzo"},     {"", ""}};
    for (const auto& [p, e] : meses) EXPECT_EQ(pr::etiqueta_mes(p), e) << p;
}

TEST(PanelResultadosTextos, RangosDePeriodo) {
    // d1 is later than d2 on purpose, so the custom case can show that the two ends are put in
    // order.
    const Fecha hoy(2025, 3, 15), d1(2025, 5, 10), d2(2025, 5, 2);
    using R = std::pair<std::optional<Fecha>, std::optional<Fecha>>;
    // The span counts both ends: 90 days ending on 15 March start 89 days earlier, on 16 December.
    // An empty code gives the same range.
    EXPECT_EQ(pr::_rango_periodo("90", hoy, d1, d2), R(Fecha(2024, 12, 16), hoy));
    EXPECT_EQ(pr::_rango_periodo("", hoy, d1, d2), R(Fecha(2024, 12, 16), hoy));
    EXPECT_EQ(pr::_rango_periodo("30", hoy, d1, d2), R(Fecha(2025, 2, 14), hoy));
    // The quarter is the calendar one, so the last day of December goes back to 1 October.
    EXPECT_EQ(pr::_rango_periodo("TRIM", Fecha(2025, 12, 31), d1, d2), R(Fecha(2025, 10, 1), Fecha(2025, 12, 31)));
    // On the first of a month the range is a single day, not an empty one.
    EXPECT_EQ(pr::_rango_periodo("MES", Fecha(2025, 4, 1), d1, d2), R(Fecha(2025, 4, 1), Fecha(2025, 4, 1)));
    EXPECT_EQ(pr::_rango_periodo("ANIO", hoy, d1, d2), R(Fecha(2025, 1, 1), hoy));
    EXPECT_EQ(pr::_rango_periodo("CUSTOM", hoy, d1, d2), R(d2, d1));
    // Two empty optionals mean no limit at either end. An unknown code also ends here, not in the
    // 90-day default that the empty code gets.
    EXPECT_EQ(pr::_rango_periodo("TODO", hoy, d1, d2), R());
    EXPECT_EQ(pr::_rango_periodo("abc", hoy, d1, d2), R());
    // On a past export cut on December's last day the managements of today
    // fall on January 1st and are December's: the month, quarter and year
    // are those of December, to that day; a span of days is counted back from it.
    const pr::HoyDeGestiones enero{Fecha(2025, 1, 1), Fecha(2024, 12, 1)};
    EXPECT_EQ(pr::_rango_periodo("MES", enero, d1, d2), R(Fecha(2024, 12, 1), Fecha(2025, 1, 1)));
    EXPECT_EQ(pr::_rango_periodo("TRIM", enero, d1, d2), R(Fecha(2024, 10, 1), Fecha(2025, 1, 1)));
    EXPECT_EQ(pr::_rango_periodo("ANIO", enero, d1, d2), R(Fecha(2024, 1, 1), Fecha(2025, 1, 1)));
    // The 30 days are counted from the first date, 1 January, and 29 days back is 3 December. The
    // second date plays no part in this case.
    EXPECT_EQ(pr::_rango_periodo("30", enero, d1, d2), R(Fecha(2024, 12, 3), Fecha(2025, 1, 1)));
}

// Builds a result with just the fields the text functions read. The measurements keep their
// defaults, and a test fills in those it needs.
rv1::ResultadoV2 resultado(const char* tipo, std::optional<double> cambio, const char* unidad, const char* estado) {
    rv1::ResultadoV2 r;
    r.tipo_metrica = tipo;
    r.cambio = cambio;
    // A null unit leaves the field untouched, which is how the table below covers a change that
    // has no unit.
    if (unidad) r.unidad_cambio = std::string(unidad);
    r.estado = estado;
    return r;
}

TEST(PanelResultadosTextos, ValorYCambioDeUnCaso) {
    auto m = resultado("MARGEN", 1.5, "PP", "MEJORA_OBSERVADA");
    m.inicial.margen = 0.25;
    m.inicial.venta_30d = 12345.6;
    // The flag chooses the measurement: false reads the initial one, filled in above, and true
    // reads the other one, left unset here. That is why the next line expects a dash for the
    // margin and "$0" for the sales.
    EXPECT_EQ(pr::_valor_caso(m, false), "Margen +25.0% · $12,346");
    EXPECT_EQ(pr::_valor_caso(m, true), "Margen — · $0");
    EXPECT_EQ(pr::_cambio_caso_texto(m), "+1.5 pp");
    auto dias = resultado("DIAS_SIN_COMPRA", 12, "DIAS", "");
    dias.inicial.dias_sin_compra = 45;
    EXPECT_EQ(pr::_valor_caso(dias, false), "45 días sin compra · $0");
    EXPECT_EQ(pr::_valor_caso(dias, true), "— días sin compra · $0");
    // The unit picks the wording. Days are whole numbers and carry "de mejora" except at zero, a
    // missing unit reads as a percentage, and a missing change overrides the unit altogether.
    const struct {
        rv1::ResultadoV2 r;
        const char* texto;
    } cambios[] = {{resultado("X", 0, "DIAS", ""), "0 días"},
                   {resultado("X", 12, "DIAS", ""), "+12 días de mejora"},
                   {resultado("X", -7, "DIAS", ""), "-7 días de mejora"},
                   {resultado("X", 4.25, "PCT", ""), "+4.2%"},
                   {resultado("X", 4.25, nullptr, ""), "+4.2%"},
                   {resultado("X", std::nullopt, "PP", ""), "Sin datos comparables"}};
    for (const auto& c : cambios) EXPECT_EQ(pr::_cambio_caso_texto(c.r), c.texto) << c.texto;
    // A metric type that is neither margin nor days without purchase shows the amount alone.
    EXPECT_EQ(pr::_valor_caso(resultado("FACTURACION", 1, "PCT", ""), false), "$0");
    EXPECT_EQ(pr::etiqueta_estado("SIN_CAMBIO_CLARO"), "SIN CAMBIO CLARO");
    // An unknown state passes through as its own text and gets the neutral grey, so a new state
    // stays readable in the table.
    EXPECT_EQ(pr::etiqueta_estado("OTRO"), "OTRO");
    EXPECT_EQ(pr::etiqueta_estado(""), "—");
    EXPECT_STREQ(pr::color_estado("DETERIORO_OBSERVADO"), "#C74858");
    EXPECT_STREQ(pr::color_estado("OTRO"), "#6E6575");
}

TEST(PanelResultadosTextos, LecturaEscapaLasIncidencias) {
    rv1::ModeloResultadosGestion m;
    // With an empty model the reading is still complete: the count is 0 and a dash stands where
    // the incident names would go.
    EXPECT_NE(pr::lectura_html(m).find("concentra en <b>—</b>."), std::string::npos);
    EXPECT_NE(pr::lectura_html(m).find("<b>▣ DORVA detectó 0 oportunidades"), std::string::npos);
    m.resumen.gestiones_reales = 1234;
    // Three incidents, though the sentence names the first two. Between them the names used hold
    // the five characters that HTML needs escaped: ampersand, both angle brackets, and the two
    // kinds of quote.
    m.incidencias = {{"Precio & <margen>", 5, 1, 4}, {"O'Brien \"x\"", 3, 0, 3}, {"Tercera", 1, 0, 1}};
    const auto html = pr::lectura_html(m);
    EXPECT_NE(html.find("concentra en <b>Precio &amp; &lt;margen&gt;, O&#x27;Brien &quot;x&quot;</b>."),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("Tercera"), std::string::npos);
    EXPECT_NE(html.find("detectó 1,234 oportunidades"), std::string::npos);
    // The searched tail is 15 characters long, so finding it at size minus 15 proves that the text
    // ends exactly there, with no trailing newline.
    EXPECT_EQ(html.rfind("\n        </div>"), html.size() - 15);
    // Position zero means the text starts with this block, whitespace included.
    EXPECT_EQ(html.find("<div style=\"font-size:11px;color:#33243F;line-height:1.45;\">\n          <div"), 0u);
}

// ---- The panel -------------------------------------------------------------------------------

struct AnfitrionFalso : pr::AnfitrionResultados {
    // Stands for the version of the host's data. A test raises it to make the panel treat its
    // stored analysis as out of date.
    std::uint64_t generacion = 1;
    // One row is enough: the fake analysis checks that exactly one reaches it, which proves that
    // the panel passes on what supervision() returns.
    std::vector<Registro> filas{Registro{{"clave_oportunidad", t("1::RECUPERAR")}}};
    std::int64_t empresa_id() const override { return 1; }
    std::uint64_t generacion_datos() const override { return generacion; }
    std::vector<Registro> supervision() const override { return filas; }
};

// The case is shared, so base and filtered models can hold the same object. An empty responsable
// stands for a case with no seller.
rv1::CasoCompartido caso(const char* cliente, const char* responsable, const char* estado) {
    auto c = std::make_shared<rv1::Caso>();
    c->fila = Registro{{"cliente", t(cliente)}, {"responsable", t(responsable)}, {"senal_principal", t("PRECIO")}};
    c->resultado_v2.estado = estado;
    c->resultado_v2.fecha_inicio = "2025-03-05";
    return c;
}

// Fixture with the panel's services replaced by recorders, so that no test opens a dialog, reads a
// database or depends on the current date.
struct Panel : ::testing::Test {
    AnfitrionFalso host;
    // Number of analyses asked for, failed ones included. Tests compare it to tell a recalculation
    // from an answer out of memory.
    int analisis = 0;
    std::vector<std::string> filtros;  // seller of each filtering
    bool fallar = false;
    // Title and text of each message the panel would have shown, in order.
    std::vector<std::pair<QString, QString>> infos, criticos;
    // Answer of the fake save dialog; empty stands for a cancelled one.
    QString ruta;
    std::vector<std::vector<std::string>> escrito;
    std::string ruta_escrita;
    // Declared last so that it is destroyed first: the panel holds a pointer to host, and its
    // services write to the members above.
    std::unique_ptr<pr::PanelResultadosV1> p;

    void SetUp() override {
        pr::ServiciosPanelResultados s;
        // A fixed day makes the default range known: 16 December 2024 to 15 March 2025.
        s.hoy = [] { return Fecha(2025, 3, 15); };
        s.analizar = [this](std::int64_t, const std::vector<Registro>& sup, const std::optional<Fecha>&,
                            const std::optional<Fecha>&) {
            // Counted before the possible throw, so a failed attempt is also seen as an attempt.
            ++analisis;
            EXPECT_EQ(sup.size(), 1u);
            if (fallar) throw core::plataforma::ErrorEjecucion("Faltan tablas para RESULTADOS: ventas");
            rv1::ModeloResultadosGestion m;
            // Two cases chosen for contrast: one with a known state, a seller and blanks around
            // the client, the other with no seller and a state the panel does not know.
            m.casos = {caso("  Cliente A ", "Ana", "MEJORA_OBSERVADA"), caso("Cliente B", "", "RARO")};
            m.catalogos.vendedores = {"Ana", "Beto"};
            m.catalogos.incidencias = {"PRECIO"};
            return m;
        };
        s.filtrar = [this](const rv1::ModeloResultadosGestion& base, const std::string& ven, const std::string&,
                           const std::string&) {
            // Recorded on every call, so the size of the list shows whether the panel filtered
            // again and its last entry shows with which seller.
            filtros.push_back(ven);
            rv1::ModeloResultadosGestion m = base;
            m.casos.clear();
            for (const auto& c : base.casos)
                if (ven == "TODOS" || c->responsable() == ven) m.casos.push_back(c);
            // The summary line prints this figure, so it has to follow the filtered cases and not
            // the base model.
            m.resumen.gestiones_reales = static_cast<std::int64_t>(m.casos.size());
            return m;
        };
        s.informacion = [this](QWidget*, const QString& a, const QString& b) { infos.emplace_back(a, b); };
        s.critico = [this](QWidget*, const QString& a, const QString& b) { criticos.emplace_back(a, b); };
        s.ruta_excel = [this](QWidget*) { return ruta; };
        s.escribir_libro = [this](const std::string& r, const std::vector<std::vector<std::string>>& f) {
            ruta_escrita = r;
            escrito = f;
        };
        p = std::make_unique<pr::PanelResultadosV1>(&host, nullptr, s);
    }
};

TEST_F(Panel, ConstruccionSinCarga) {
    EXPECT_EQ(p->periodo->currentData().toString(), "90");
    EXPECT_EQ(p->desde_personalizado->date(), QDate(2024, 12, 16));
    EXPECT_EQ(p->hasta_personalizado->date(), QDate(2025, 3, 15));
    // isHidden() reads the widget's own flag. isVisible() would be false for every control here,
    // since the panel is never shown.
    EXPECT_TRUE(p->desde_personalizado->isHidden());
    EXPECT_EQ(p->tabla_detalle->model()->columnCount(), 9);
    EXPECT_EQ(pv::filas(p->tabla_detalle), 0);
    EXPECT_EQ(p->tabla_detalle->columnWidth(8), 72);
    EXPECT_EQ(p->k_seg->titulo->text(), "AÚN EN SEGUIMIENTO");
    EXPECT_EQ(p->k_gest->valor->text(), "—");
    EXPECT_EQ(analisis, 0);
    // A date change outside "Personalizado" loads nothing.
    p->desde_personalizado->setDate(QDate(2025, 1, 1));
    EXPECT_EQ(analisis, 0);
}

// Follows one panel through a chain of requests. The counters build up, so each step relies on the
// ones before it and the order matters.
TEST_F(Panel, LasDosClavesDecidenQueSeCalcula) {
    p->cargar_desde_controlador();
    EXPECT_EQ(analisis, 1);
    EXPECT_EQ(filtros.size(), 1u);
    EXPECT_EQ(pv::filas(p->tabla_detalle), 2);
    EXPECT_EQ(p->vendedor->count(), 3);
    EXPECT_EQ(p->resumen_superior->text(),
              "2 gestiones reales · 0 con cambio favorable · 0 consolidadas · 0 aún en "
              "seguimiento");
    // Same data, range and filters: nothing.
    p->cargar_desde_controlador();
    EXPECT_EQ(analisis, 1);
    EXPECT_EQ(filtros.size(), 1u);
    // A seller is served from memory.
    p->vendedor->setCurrentIndex(p->vendedor->findData("Ana"));
    EXPECT_EQ(analisis, 1);
    EXPECT_EQ(filtros.back(), "Ana");
    EXPECT_EQ(pv::filas(p->tabla_detalle), 1);
    // Forced, and a new record of the host, compute again.
    p->btn_actualizar->click();
    EXPECT_EQ(analisis, 2);
    host.generacion = 2;
    p->cargar_desde_controlador();
    EXPECT_EQ(analisis, 3);
    // "Personalizado" with the dates of the default 90 days: the same range.
    p->desde_personalizado->setDate(QDate(2024, 12, 16));
    // Taken just before the switch, to show that the change of period causes no filtering either:
    // the range is compared by its dates, not by the code of the period.
    const auto n = filtros.size();
    p->periodo->setCurrentIndex(p->periodo->findData("CUSTOM"));
    EXPECT_FALSE(p->desde_personalizado->isHidden());
    EXPECT_EQ(analisis, 3);
    EXPECT_EQ(filtros.size(), n);
    // With "Personalizado" active a change of date loads at once, and the new end makes a
    // different range.
    p->hasta_personalizado->setDate(QDate(2025, 3, 1));
    EXPECT_EQ(analisis, 4);
}

TEST_F(Panel, VendedorQueDesapareceFiltraDeNuevo) {
    p->cargar_desde_controlador();
    p->vendedor->setCurrentIndex(p->vendedor->findData("Beto"));
    // Beto is in the catalogue but has no case, so an empty table is the right answer here.
    EXPECT_EQ(pv::filas(p->tabla_detalle), 0);
    // The next data no longer lists Beto: the choice falls back and the
    // figures follow it.
    host.generacion = 2;
    // A copy taken before the replacement. The new function calls the old one through it; going
    // through p->servicios would make it call itself.
    auto s = p->servicios;
    p->servicios.analizar = [this, s](std::int64_t e, const std::vector<Registro>& sup, const std::optional<Fecha>& a,
                                      const std::optional<Fecha>& b) {
        auto m = s.analizar(e, sup, a, b);
        m.catalogos.vendedores = {"Ana"};
        return m;
    };
    p->cargar_desde_controlador();
    EXPECT_EQ(p->vendedor->currentData().toString(), "TODOS");
    EXPECT_EQ(filtros.back(), "TODOS");
    EXPECT_EQ(pv::filas(p->tabla_detalle), 2);
    // And a later call with the same choice does nothing.
    const auto n = filtros.size();
    p->cargar_desde_controlador();
    EXPECT_EQ(filtros.size(), n);
}

TEST_F(Panel, FalloVaciaLosCasosYReintenta) {
    p->cargar_desde_controlador();
    ASSERT_EQ(p->casos.size(), 2u);
    fallar = true;
    // The exception must not leave the click: the panel catches it and puts its message in the
    // reading.
    p->btn_actualizar->click();
    EXPECT_EQ(p->lectura->toPlainText(), "No se pudo calcular RESULTADOS:\nFaltan tablas para RESULTADOS: ventas");
    EXPECT_TRUE(p->casos.empty());
    EXPECT_EQ(pv::filas(p->tabla_detalle), 0);
    // With no cases the export stops with a notice. The notice matters to the test, because the
    // empty path alone would also leave nothing written.
    p->btn_excel->click();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].second, "No hay resultados para exportar con el filtro actual.");
    EXPECT_TRUE(escrito.empty());
    // The base model stays; the next call tries again.
    fallar = false;
    // Read after the failed attempt, which was counted too.
    const int n = analisis;
    p->btn_actualizar->click();
    EXPECT_EQ(analisis, n + 1);
    EXPECT_EQ(p->casos.size(), 2u);
}

TEST_F(Panel, TablaCasoYLibro) {
    p->cargar_desde_controlador();
    auto* tabla = p->tabla_detalle;
    // The table keeps the blanks of the stored name, while the workbook further down gets "Cliente
    // A" trimmed.
    EXPECT_EQ(pv::celda(tabla, 0, 0), "  Cliente A ");  // as stored
    EXPECT_EQ(pv::celda(tabla, 0, 3), "05/03/2025");
    EXPECT_EQ(pv::celda(tabla, 0, 4), "$0");
    EXPECT_EQ(pv::celda(tabla, 0, 6), "Sin datos comparables");
    EXPECT_EQ(pv::celda(tabla, 0, 7), "MEJORA OBSERVADA");
    EXPECT_EQ(pv::dato(tabla, 0, 7, Qt::ForegroundRole).value<QColor>(), QColor("#188A52"));
    // A missing seller is a dash in the table but an empty cell in the workbook, where
    // escrito[2][2] is checked.
    EXPECT_EQ(pv::celda(tabla, 1, 2), "—");
    EXPECT_EQ(pv::celda(tabla, 1, 7), "RARO");
    EXPECT_EQ(pv::dato(tabla, 1, 7, Qt::ForegroundRole).value<QColor>(), QColor("#6E6575"));
    // The button is a widget set over the cell, not model data, so it is fetched by index. Row 1
    // is used to prove that each button opens its own case and not the first one.
    auto* ver = qobject_cast<QPushButton*>(tabla->indexWidget(tabla->model()->index(1, 8)));
    ASSERT_TRUE(ver);
    ver->click();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].first, "Resultado de la oportunidad");
    EXPECT_TRUE(infos[0].second.startsWith("Cliente B\n\nSeñal principal: PRECIO\nResponsable: —\n"));
    EXPECT_TRUE(infos[0].second.contains("\nEstado: RARO\n"));

    // An empty path is a cancelled dialog: nothing is written.
    ruta.clear();
    p->btn_excel->click();
    EXPECT_TRUE(escrito.empty());
    ruta = "/tmp/resultados";
    p->btn_excel->click();
    // The extension is added when the chosen name has none.
    EXPECT_EQ(ruta_escrita, "/tmp/resultados.xlsx");
    // A header row plus one row per case. The rows have eight columns against the table's nine,
    // since the button column is not exported.
    ASSERT_EQ(escrito.size(), 3u);
    EXPECT_EQ(escrito[0].size(), 8u);
    EXPECT_EQ(escrito[1][0], "Cliente A");
    EXPECT_EQ(escrito[2][2], "");
    // The workbook carries the raw state code, while the table shows it with spaces.
    EXPECT_EQ(escrito[1][7], "MEJORA_OBSERVADA");
    EXPECT_EQ(infos.back().second, "Archivo generado correctamente.");
    ruta = "/tmp/R.XLSX";
    // Replaced after the panel was built, which works because the panel looks up its services when
    // the button is clicked. The error has to end in the critical message, not leave the click.
    p->servicios.escribir_libro = [](const std::string&, const std::vector<std::vector<std::string>>&) {
        throw core::plataforma::ErrorEjecucion("archivo abierto");
    };
    p->btn_excel->click();
    ASSERT_EQ(criticos.size(), 1u);
    EXPECT_EQ(criticos[0].second, "No se pudo generar el Excel:\narchivo abierto");
}

}  // namespace

namespace {

// Uses the real writer instead of the fixture's recorder and reads the file back, so it covers the
// row building and the format on disk together.
TEST(PanelResultadosLibro, EscribeTextosEnLaHojaResultados) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("panel_resultados_libro");
    auto c = std::make_shared<rv1::Caso>();
    // The client looks like a formula and has blanks around it. It must come back trimmed and as
    // text, so that a spreadsheet shows it instead of calculating it.
    c->fila =
        Registro{{"cliente", Valor{std::string(" =SUMA(A1) ")}}, {"senal_principal", Valor{std::string("PRECIO")}}};
    c->resultado_v2.estado = "DETERIORO_OBSERVADO";
    c->resultado_v2.fecha_inicio = "2025-03-05";
    const auto ruta = (carpeta / "libro.xlsx").string();
    pr::ServiciosPanelResultados::predeterminadas().escribir_libro(ruta, pr::filas_libro({c}));
    namespace xl = core::plataforma::xlsx;
    EXPECT_EQ(xl::hojas(ruta), std::vector<std::string>{"Resultados"});
    const auto hoja = xl::leer_hoja(ruta, "Resultados");
    EXPECT_EQ(hoja.nombres(),
              (std::vector<std::string>{"Cliente", "Señal principal", "Responsable", "Inicio gestión", "Valor inicial",
                                        "Valor actual", "Cambio observado", "Estado resultado"}));
    // The header row gives the column names and is not counted as data.
    ASSERT_EQ(hoja.filas(), 1u);
    // Column positions start at zero. The amount and the date are also expected as text cells, not
    // as a number or a date.
    const std::pair<std::size_t, const char*> celdas[] = {
        {0, "=SUMA(A1)"}, {3, "05/03/2025"}, {4, "$0"}, {7, "DETERIORO_OBSERVADO"}};
    for (const auto& [col, texto] : celdas) {
        EXPECT_EQ(hoja.columna(col).tipo(0), core::plataforma::TipoCelda::texto) << col;
        EXPECT_EQ(hoja.columna(col).texto(0), texto) << col;
    }
}

}  // namespace

// Whether a group's lines carry their cost, and every reader of a profit, a
// margin or an observed cost asking it: an export without a cost column,
// through the real import and analysis, leaves no profit, margin or cost of
// $0 on any reader; the same export with its costs keeps them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/evidencia_agenda.hpp"
#include "core/servicios/agenda/valor_cliente_agenda.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/panorama_integrado.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"

namespace {

namespace ca = core::servicios::costo_agrupado;
namespace pf = core::plataforma;
using pf::Valor;

// The first test pins the counting rule on hand-written groups; the second runs it through a real
// store. There, each reader is a name with a function that boils its answer down to a short text,
// and the test compares that text with a table keyed by the same name. The readers query whichever
// store was just set up, so import and analysis have to finish before any of them runs.
TEST(CostoAgrupado, LaCoberturaDeUnGrupoYSusPalabras) {
    struct Caso {
        // Lines with a cost come first and lines without one second, so {3, 1} is a partial group
        // with one line missing.
        ca::CostoLineas costos;
        ca::Cobertura cobertura;
        const char* razon;
        const char* aviso;
    };
    // The two partial rows pin the singular and the plural of the reason, and {1, 2} stays partial
    // although most of its lines lack a cost.
    const Caso casos[] = {
        {{0, 0}, ca::Cobertura::sin_lineas, ca::RAZON_SIN_VENTAS, ""},
        {{3, 0}, ca::Cobertura::completa, "", ""},
        {{3, 1}, ca::Cobertura::parcial, "1 línea sin costo", ca::AVISO_PARCIAL},
        {{1, 2}, ca::Cobertura::parcial, "2 líneas sin costo", ca::AVISO_PARCIAL},
        {{0, 5}, ca::Cobertura::ninguna, ca::RAZON_SIN_COSTO, ca::AVISO_SIN_COSTO},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.razon);
        EXPECT_EQ(c.costos.cobertura(), c.cobertura);
        EXPECT_EQ(c.costos.razon(), c.razon);
        EXPECT_EQ(c.costos.aviso(), c.aviso);
        // Only complete coverage lets a figure through: 12.5 is published for {3, 0} and withheld
        // for {3, 1}, where it would be the sum of just some lines, and for {0, 0}.
        EXPECT_EQ(c.costos.publicar(12.5).has_value(), c.cobertura == ca::Cobertura::completa);
        // The sale of 100 is not zero, so coverage alone decides here whether a margin exists.
        EXPECT_EQ(c.costos.margen_pct(25, 100).has_value(), c.cobertura == ca::Cobertura::completa);
    }
    EXPECT_FALSE((ca::CostoLineas{2, 0}.margen_pct(-5, 0)));  // a cost but no sale: no ratio
    // A line counts by its cost, and by its amount where it has none.
    ca::CostoLineas l;
    l.contar(true, 0.0);    // free goods with their cost
    l.contar(false, 0.0);   // nothing sold, nothing missing
    l.contar(false, -3.0);  // an adjustment without cost
    // Of the three calls only the first adds here. The -3.0 goes to the lines without cost,
    // because any amount other than zero counts as missing its cost, and the 0.0 without cost goes
    // to neither side.
    EXPECT_EQ(l.con_costo, 1);
    EXPECT_EQ(l.sin_costo, 1);
}

// Every reader's words for the profit, margin or cost of the store's last
// 90 days (or twelve months for a client's evidence), one text per reader:
// "con costo" where it shows a figure, else the reason it gives.
struct Lector {
    // Also the key into the expectations, so both spellings must match exactly.
    const char* nombre;
    // Nothing is queried while the list is built; each call reads the store in use at that moment.
    std::function<std::string()> leer;
};

// Tests that the figure is present, not its value: a profit of 0.0 still reads "con costo". That
// is how a reader that turns a missing cost into $0 gets caught.
std::string razon_o_figura(const std::optional<double>& figura, const ca::CostoLineas& costos) {
    return figura ? "con costo" : costos.razon();
}

// The distinct words of a list of rows; "(ninguna)" for no row.
template <class Filas, class F>
std::string de_cada_fila(const Filas& filas, F palabra) {
    // Rows that agree collapse into one word, while a mixed list gives something like "con costo |
    // sin utilidad", which matches no expectation. One wrong row is therefore enough to fail.
    std::set<std::string> distintas;
    for (const auto& f : filas) distintas.insert(palabra(f));
    // No expectation uses this text, so a reader that returns no rows fails instead of passing
    // with nothing checked.
    if (distintas.empty()) return "(ninguna)";
    return pf::unir(std::vector<std::string>(distintas.begin(), distintas.end()), " | ");
}

std::vector<Lector> lectores() {
    namespace pi = core::servicios::panorama_integrado_v1;
    namespace eg = core::servicios::equipo_gerencial;
    namespace rs = core::servicios::resumen;
    namespace ev = core::servicios::evidencia_agenda_v3;
    namespace vc = core::servicios::valor_cliente_agenda_v3;
    namespace rp = core::servicios::resultados_periodos;
    // This lambda and the next are copied into the readers by [=], since the readers run after
    // this function has returned and a reference would dangle. The cutoff comes from the sales
    // themselves because the history ends in 2005, far from today.
    const auto corte = [] { return pruebas::importacion::texto("SELECT MAX(date(fecha)) FROM ventas"); };
    const auto cliente = [] {
        return pruebas::importacion::contar(
            "SELECT cliente_id_orbel FROM ventas GROUP BY cliente_id_orbel ORDER BY COUNT(*) DESC LIMIT 1");
    };
    return {
        {"PANORAMA · empresa",
         [] {
             const auto d = pi::consultar(1, 90, pi::TODOS);
             return razon_o_figura(d.utilidad, d.costos);
         }},
        {"PANORAMA · vendedores",
         [] {
             return de_cada_fila(pi::consultar(1, 90, pi::TODOS).vendedores,
                                 [](const pi::FilaVendedor& v) { return razon_o_figura(v.utilidad, v.costos); });
         }},
        {"PANORAMA · clientes",
         [] {
             return de_cada_fila(pi::consultar(1, 90, pi::TODOS).clientes_top,
                                 [](const pi::FilaCliente& c) { return razon_o_figura(c.utilidad, c.costos); });
         }},
        {"MI EQUIPO · vendedores",
         [] {
             return de_cada_fila(eg::resumen_gerencial(1, 90).vendedores, [](const eg::FilaVendedor& v) {
                 // Both margin and profit must be present to read "con costo"; losing either one
                 // falls back to the reason.
                 return razon_o_figura(v.margen ? v.utilidad : std::nullopt, v.costos);
             });
         }},
        {"RESUMEN · aviso", [] { return rs::leer_resumen(std::int64_t{90}).aviso; }},
        {"RESUMEN · periodo",
         [] {
             const auto r = rs::leer_resumen(std::int64_t{90});
             // Missing indicators get a text of their own that no expectation holds, so they
             // cannot pass as a missing cost.
             return r.kpis ? razon_o_figura(r.kpis->margen ? r.kpis->utilidad : std::nullopt, r.kpis->costos)
                           : "sin indicadores";
         }},
        {"RESUMEN · vendedor",
         [] {
             const std::string vendedor = pruebas::importacion::texto(
                 "SELECT vendedor FROM ventas GROUP BY vendedor ORDER BY COUNT(*) DESC LIMIT 1");
             const auto r = rs::leer_resumen(std::int64_t{90}, {.vendedor = vendedor});
             return r.kpis ? razon_o_figura(r.kpis->utilidad, r.kpis->costos) : "sin indicadores";
         }},
        {"RESUMEN · vendedor sin ventas",
         [] {
             // A seller with no sales keeps the "no sales" reason in both stores, which tells an
             // empty group apart from one whose costs are missing.
             const auto r = rs::leer_resumen(std::int64_t{90}, {.vendedor = "NADIE"});
             return r.kpis ? razon_o_figura(r.kpis->utilidad, r.kpis->costos) : "sin indicadores";
         }},
        {"RESUMEN · clientes por utilidad",
         [] { return std::to_string(rs::leer_resumen(std::int64_t{90}).rentables.size()) + " clientes"; }},
        {"evidencia · costo observado",
         [=] {
             const auto e = ev::cargar_evidencia_cliente(Valor{std::int64_t{1}}, Valor{cliente()}, Valor{corte()});
             return e.resumen.costo_observado ? "con costo" : e.resumen.razon_costo();
         }},
        {"evidencia · grupos",
         [=] {
             const auto e = ev::cargar_evidencia_cliente(Valor{std::int64_t{1}}, Valor{cliente()}, Valor{corte()});
             return de_cada_fila(e.filas, [](const ev::LineaAgrupada& g) {
                 // Either figure alone marks the group, so the store without costs passes only
                 // when both are absent from every group.
                 return g.costo || g.utilidad ? "con costo" : std::string("sin costo ni utilidad");
             });
         }},
        {"contexto económico · clientes",
         [=] {
             const auto c = vc::calcular_contexto_economico(Valor{std::int64_t{1}}, Valor{corte()});
             return de_cada_fila(c.clientes, [](const auto& par) {
                 const auto& e = par.second;
                 return e.utilidad_ajustada_12m || e.costo_ajustado_12m ? "con costo" : "sin utilidad";
             });
         }},
        {"RESULTADOS · periodo",
         [=] {
             SQLite::Database con = pruebas::importacion::abrir();
             const auto fin = pf::fecha_desde_iso(corte());
             // Both ends count, hence 89 and not 90: a last sale on 30 June opens the window on 2
             // April.
             const auto a = rp::_agregado_periodo(con, 1, *fin - 89, *fin, std::nullopt);
             return a.costos_completos && a.utilidad ? "con costo" : "sin utilidad";
         }},
        {"OPERACIÓN · riesgo de margen o precio",
         [] {
             const auto o = core::servicios::resultados_principal_v2::analizar_resultados_principal({});
             // The reason for having no value wins over the count, so the number of opportunities
             // appears only when the front can be valued.
             for (const auto& f : o.perspectiva.frentes)
                 if (f.codigo == "RIESGO")
                     return f.sin_valor.value_or(std::to_string(f.oportunidades) + " oportunidades");
             return std::string("sin frente");
         }},
    };
}

// One export, loaded with and without its cost column in two stores.
TEST(CostoAgrupado, UnArchivoSinColumnaDeCostoNoDaUtilidadEnNingunLector) {
    struct Esperado {
        const char* sin_costo;
        const char* con_costo;
    };
    // The counts "7 clientes" and "3 oportunidades" depend on the history generated below;
    // changing its arguments can change them.
    const std::map<std::string, Esperado> esperados{
        {"PANORAMA · empresa", {ca::RAZON_SIN_COSTO, "con costo"}},
        {"PANORAMA · vendedores", {ca::RAZON_SIN_COSTO, "con costo"}},
        {"PANORAMA · clientes", {ca::RAZON_SIN_COSTO, "con costo"}},
        {"MI EQUIPO · vendedores", {ca::RAZON_SIN_COSTO, "con costo"}},
        {"RESUMEN · aviso", {ca::AVISO_SIN_COSTO, ""}},
        {"RESUMEN · periodo", {ca::RAZON_SIN_COSTO, "con costo"}},
        {"RESUMEN · vendedor", {ca::RAZON_SIN_COSTO, "con costo"}},
        {"RESUMEN · vendedor sin ventas", {ca::RAZON_SIN_VENTAS, ca::RAZON_SIN_VENTAS}},
        {"RESUMEN · clientes por utilidad", {"0 clientes", "7 clientes"}},
        {"evidencia · costo observado", {ca::RAZON_SIN_COSTO, "con costo"}},
        {"evidencia · grupos", {"sin costo ni utilidad", "con costo"}},
        {"contexto económico · clientes", {"sin utilidad", "con costo"}},
        {"RESULTADOS · periodo", {"sin utilidad", "con costo"}},
        {"OPERACIÓN · riesgo de margen o precio", {ca::RAZON_SIN_COSTO, "3 oportunidades"}},
    };
    for (const bool con_costo : {false, true}) {
        SCOPED_TRACE(con_costo ? "con costo" : "sin costo");
        const auto carpeta = pruebas::nueva_carpeta_aplicacion(con_costo ? "con_costo" : "sin_costo");
        // Both passes use the same arguments, so the cost column is the intended difference
        // between the two stores.
        const auto generado = pruebas::escribir_historial(carpeta, 7, 3000, 40, 30, 3, 8, pf::Fecha(2005, 6, 30));
        const auto carga =
            pruebas::importacion::importar(con_costo ? generado : pruebas::sin_columna_de_costo(generado));
        // Stops the test here, since the readers' words would mean nothing on a store whose
        // analysis did not finish.
        ASSERT_EQ(core::servicios::orquestador_evolucion_v1::analizar_carga_post_commit(1, carga.carga_id).estado,
                  "COMPLETADO");
        // Checks the premise in both directions. An import that stored 0 instead of NULL for a
        // missing cost would make the count positive and fail the first pass.
        ASSERT_EQ(pruebas::importacion::contar("SELECT COUNT(*) FROM ventas WHERE costo_total IS NOT NULL") > 0,
                  con_costo);
        const auto todos = lectores();
        // Together with at() below, which throws on an unknown name, this keeps readers and
        // expectations paired: neither list can grow alone.
        ASSERT_EQ(todos.size(), esperados.size());
        for (const auto& l : todos) {
            const auto& e = esperados.at(l.nombre);
            // EXPECT rather than ASSERT, so one failing reader does not hide the others.
            EXPECT_EQ(l.leer(), con_costo ? e.con_costo : e.sin_costo) << l.nombre;
        }
    }
}

}  // namespace

/*
 * Checks the value helpers of the team screen and its generic table against fixed inputs. The
 * first test sends values through the formatters and confirms which input gives a placeholder,
 * which is rounded or cut and which throws; the second adds up goal rows and counts case results.
 * The table test builds a view from column descriptions, fills it twice with records and reads
 * them back by row. The records live in shared vectors that are handed over along with the row
 * pointers, so the table can keep them alive after the test lets go.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "ui/equipo/mi_equipo_valores.hpp"
#include "ui/equipo/mi_equipo_widgets.hpp"

#include <QHeaderView>

#include <memory>

namespace {

using core::plataforma::Valor;
using namespace ui::equipo::mi_equipo;
namespace ec = core::servicios::equipo_capas;
namespace ed = core::servicios::equipo_direccion_v2;

Valor t(const char* s) { return Valor{std::string(s)}; }

TEST(MiEquipoValores, FormatosDeValores) {
    struct Caso {
        const char* formato;
        Valor valor;
        const char* esperado;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Money is rounded to whole units with halves going to the even side, so 2.5 gives $2 and 3.5
    // gives $4, and the sign survives rounding to zero. Integers are cut toward zero: -1234.9
    // gives -1,234. Text is trimmed, the no-break space included. Dates take ISO forms only;
    // 2024-W10-2 is the Tuesday of ISO week 10, 5 March. A day that does not exist, such as 30
    // February, gives the dash.
    const std::vector<Caso> casos{
        {"dinero", Valor{}, "—"},
        {"dinero", Valor{0.0}, "$0"},
        {"dinero", Valor{1234567.89}, "$1,234,568"},
        {"dinero", Valor{2.5}, "$2"},
        {"dinero", Valor{3.5}, "$4"},
        {"dinero", Valor{-250.0}, "-$250"},
        {"dinero", Valor{-0.3}, "-$0"},
        {"dinero", Valor{-1234.5}, "-$1,234"},
        {"dinero", t("1234.6"), "$1,235"},
        {"entero", Valor{}, "0"},
        {"entero", t(""), "0"},
        {"entero", Valor{false}, "0"},
        {"entero", Valor{std::int64_t{1234567}}, "1,234,567"},
        {"entero", Valor{-1234.9}, "-1,234"},
        {"entero", Valor{12.99}, "12"},
        {"entero", t(" 42 "), "42"},
        {"texto", Valor{}, ""},
        {"texto", t("  RUTA NORTE \u00a0"), "RUTA NORTE"},
        {"texto", Valor{std::int64_t{0}}, "0"},
        {"texto", Valor{3.0}, "3.0"},
        {"texto", Valor{1234.5}, "1234.5"},
        {"fecha", t("2024-03-05"), "05/03/2024"},
        {"fecha", t("2024-03-05 14:20:00"), "05/03/2024"},
        {"fecha", t("2024-03-05T14:20"), "05/03/2024"},
        {"fecha", t("20240305"), "05/03/2024"},
        {"fecha", t("2024-W10-2"), "05/03/2024"},
        {"fecha", Valor{}, "—"},
        {"fecha", t(""), "—"},
        {"fecha", t("05/03/2024"), "—"},
        {"fecha", t("2024-3-5"), "—"},
        {"fecha", t("2024-02-30"), "—"},
    };
    for (const auto& c : casos) {
        const std::string f = c.formato;
        const QString r = f == "dinero"   ? _dinero(c.valor)
                          : f == "entero" ? _entero(c.valor)
                          : f == "texto"  ? _texto(c.valor)
                                          : _fecha(c.valor);
        EXPECT_EQ(r.toStdString(), c.esperado) << f << " " << core::plataforma::texto_valor(c.valor);
    }
    // Refusals reach the caller.
    EXPECT_THROW(_dinero(t("abc")), core::plataforma::ErrorValor);
    // Blank text is refused here, while a null gave the dash above; _entero reads both as 0.
    EXPECT_THROW(_dinero(t("")), core::plataforma::ErrorValor);
    // Text must already be a whole number: the double 12.99 is cut to 12, but the text 12.5 is
    // not.
    EXPECT_THROW(_entero(t("12.5")), core::plataforma::ErrorValor);
    EXPECT_THROW(_entero(t("doce")), core::plataforma::ErrorValor);
    EXPECT_THROW(_entero(Valor{nan}), core::plataforma::ErrorValor);
    // _numero never fails; NaN stays NaN.
    EXPECT_EQ(_numero(t(" 7 ")), 7.0);
    EXPECT_EQ(_numero(t("1e3")), 1000.0);
    // Text that cannot be read as a number counts as 0, including a decimal comma and a percent
    // sign.
    EXPECT_EQ(_numero(t("1,5")), 0.0);
    EXPECT_EQ(_numero(t("12%")), 0.0);
    EXPECT_TRUE(std::isnan(_numero(Valor{nan})));
    EXPECT_EQ(puntos_enteros(86.5).toStdString(), "86");
    EXPECT_EQ(puntos_enteros(87.5).toStdString(), "88");
    // The ampersand is escaped once, so the one that opens an entity is not escaped again.
    EXPECT_EQ(escapar("O'Brien & <Hijos> \"SA\"").toStdString(), "O&#x27;Brien &amp; &lt;Hijos&gt; &quot;SA&quot;");
}

TEST(MiEquipoValores, TotalesDeMetasYConteoDeResultados) {
    std::vector<ed::FilaMeta> metas(5);
    metas[0].meta = 1000.0, metas[0].venta = 800.0;
    metas[1].meta = 0.0, metas[1].venta = 500.0;
    metas[2].venta = 300.0;  // no goal
    metas[3].meta = -5.0, metas[3].venta = 100.0;
    metas[4].meta = 250.0;  // no sales loaded
    // Only rows with a goal above zero enter, and their sales with them: 1000 + 250 = 1250 in
    // goals and 800 in sales, from rows 0 and 4. The 500, 300 and 100 sold without such a goal
    // stay out, so the total sale is compared only with goals that cover it.
    const auto tm = _agregar_metas_con_valor(metas);
    EXPECT_EQ(tm.meta, 1250.0);
    EXPECT_EQ(tm.venta, 800.0);
    EXPECT_EQ(tm.vendedores, 2);
    const auto cero = _agregar_metas_con_valor({});
    EXPECT_EQ(cero.vendedores, 0);

    const auto caso = [](const char* estado, std::optional<double> cambio) {
        ec::ResultadoCaso r;
        r.estado = estado;
        r.cambio_30d = cambio;
        return std::optional<ec::ResultadoCaso>(r);
    };
    const std::vector<std::optional<ec::ResultadoCaso>> filas{caso("EVALUABLE_30D", 120.0),
                                                              caso("EVALUABLE_30D", -40.0),
                                                              caso("EVALUABLE_30D", 0.0),
                                                              caso("EVALUABLE_30D", std::nullopt),
                                                              caso("evaluable_30d", 50.0),
                                                              caso("VENTANA_INCOMPLETA", 10.0),
                                                              std::nullopt};
    std::vector<const std::optional<ec::ResultadoCaso>*> punteros;
    for (const auto& f : filas) punteros.push_back(&f);
    // Seven rows: four carry the exact state EVALUABLE_30D, of which 120 goes up, -40 goes down,
    // and 0 and the missing change are neither. The lower-case state, the incomplete window and
    // the empty entry make up the 3 without evaluation.
    const auto c = _contar_resultados(punteros);
    EXPECT_EQ(c.evaluables, 4);
    EXPECT_EQ(c.suben, 1);
    EXPECT_EQ(c.bajan, 1);
    EXPECT_EQ(c.sin_evaluacion, 3);
    const auto vacio = _contar_resultados({});
    EXPECT_EQ(vacio.evaluables + vacio.suben + vacio.bajan + vacio.sin_evaluacion, 0);
}

}  // namespace

namespace {

struct Fila {
    std::string nombre;
    std::string familia;
};

TEST(MiEquipoTablas, RellenarConservaLaFilaYDevuelveElRegistro) {
    const auto columnas = [] {
        return columnas_equipo<Fila>({{"Cliente", [](const Fila& f) { return QString::fromStdString(f.nombre); }},
                                      {"Familia", [](const Fila& f) { return QString::fromStdString(f.familia); }}});
    };
    std::unique_ptr<QTableView> t(tabla_equipo(columnas()));
    const auto* m = t->model();
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Familia");
    auto cinco = std::make_shared<std::vector<Fila>>(5, Fila{"viejo", "X"});
    std::vector<const Fila*> p5;
    for (const auto& f : *cinco) p5.push_back(&f);
    rellenar(t.get(), p5, columnas(), cinco);
    EXPECT_EQ(registro_actual<Fila>(t.get()), nullptr);  // no current row
    // Row 1 exists both in the five old rows and in the three new ones, so the selection can
    // survive the refill.
    t->selectRow(1);
    auto tres = std::make_shared<std::vector<Fila>>(std::vector<Fila>{{"A", "RECUPERAR"}, {"B", "  "}, {"C", ""}});
    std::vector<const Fila*> p3;
    for (const auto& f : *tres) p3.push_back(&f);
    rellenar(t.get(), p3, columnas(), tres);
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(1, 1).data().toString(), "—");  // blank text
    EXPECT_EQ(m->index(2, 1).data().toString(), "—");
    const auto alineacion = [&](int c) { return m->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>(); };
    EXPECT_EQ(alineacion(0), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(alineacion(1), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_TRUE(t->selectionModel()->isRowSelected(1, {}));  // the row number stays selected
    const Fila* sel = registro_actual<Fila>(t.get());
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->nombre, "B");  // the record now in the current row
    // From here the only owner left is the one passed to rellenar; if the table did not hold it,
    // the row pointers would dangle and the reads below would be undefined.
    cinco.reset();
    tres.reset();  // the table keeps its records alive
    EXPECT_EQ(registro_actual<Fila>(t.get())->nombre, "B");
    EXPECT_EQ(registro<Fila>(t.get(), 2)->nombre, "C");
    EXPECT_EQ(registro<Fila>(t.get(), 3), nullptr);
    EXPECT_EQ(registro_actual<int>(t.get()), nullptr);  // a record of another kind is not returned
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(t->editTriggers() == QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(t->isSortingEnabled());
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
}

}  // namespace

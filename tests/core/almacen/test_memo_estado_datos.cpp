// The memo of results keyed by a company's data state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/almacen/memo_estado_datos.hpp"

namespace {

using core::servicios::lectura_registros::EstadoDatosEmpresa;
using Memo = core::servicios::lectura_registros::MemoEstadoDatos<std::string, int>;

EstadoDatosEmpresa estado(std::int64_t ejecucion, std::int64_t lineas, std::string huella = "h") {
    return {ejecucion, lineas, lineas, "2024-01-31", std::move(huella)};
}

std::shared_ptr<const int> valor(int v) { return std::make_shared<const int>(v); }

TEST(MemoEstadoDatos, UnaClaveEsEmpresaEstadoYPartesPropias) {
    Memo memo(8);
    const auto e1 = estado(1, 10);
    memo.guardar(1, e1, "2024-01-31", valor(11));
    memo.guardar(1, e1, "2023-12-31", valor(12));  // another cut of the same data: both kept
    memo.guardar(2, estado(5, 3), "2024-01-31", valor(21));
    ASSERT_NE(memo.buscar(1, e1, "2024-01-31"), nullptr);
    EXPECT_EQ(*memo.buscar(1, e1, "2024-01-31"), 11);
    EXPECT_EQ(*memo.buscar(1, e1, "2023-12-31"), 12);
    EXPECT_EQ(memo.buscar(1, e1, "2022-12-31"), nullptr);
    EXPECT_EQ(memo.buscar(3, e1, "2024-01-31"), nullptr);
    // a new import, a new run or a line rewritten from outside is another
    // state: nothing remembered for it
    EXPECT_EQ(memo.buscar(1, estado(1, 11), "2024-01-31"), nullptr);
    EXPECT_EQ(memo.buscar(1, estado(2, 10), "2024-01-31"), nullptr);
    EXPECT_EQ(memo.buscar(1, estado(1, 10, "otra"), "2024-01-31"), nullptr);
    EXPECT_EQ(memo.entradas(), 3u);

    // storing for the newer state drops that company's older ones, not another company's
    memo.guardar(1, estado(2, 10), "2024-01-31", valor(13));
    EXPECT_EQ(memo.entradas(), 2u);
    EXPECT_EQ(memo.buscar(1, e1, "2023-12-31"), nullptr);
    EXPECT_EQ(*memo.buscar(2, estado(5, 3), "2024-01-31"), 21);
    // the same key again replaces its result
    memo.guardar(1, estado(2, 10), "2024-01-31", valor(14));
    EXPECT_EQ(*memo.buscar(1, estado(2, 10), "2024-01-31"), 14);
    EXPECT_EQ(memo.entradas(), 2u);
    memo.limpiar();
    EXPECT_EQ(memo.entradas(), 0u);
}

// A state whose sales cannot show what changed (their triggers gone) is
// never remembered, nor does it take an earlier result's place.
TEST(MemoEstadoDatos, UnEstadoSinHuellaNoSeRecuerda) {
    Memo memo(8);
    const auto sin = estado(1, 10, "");
    EXPECT_EQ(*memo.guardar(1, sin, "a", valor(1)), 1);
    EXPECT_EQ(memo.buscar(1, sin, "a"), nullptr);
    EXPECT_EQ(memo.entradas(), 0u);
}

TEST(MemoEstadoDatos, AcotadaSaleLaMenosUsada) {
    Memo memo(2);
    const auto e = estado(1, 1);
    memo.guardar(1, e, "a", valor(1));
    memo.guardar(1, e, "b", valor(2));
    ASSERT_NE(memo.buscar(1, e, "a"), nullptr);  // "a" used last: "b" goes first
    memo.guardar(1, e, "c", valor(3));
    EXPECT_EQ(memo.entradas(), 2u);
    EXPECT_EQ(memo.buscar(1, e, "b"), nullptr);
    EXPECT_NE(memo.buscar(1, e, "a"), nullptr);
    EXPECT_NE(memo.buscar(1, e, "c"), nullptr);
}

}  // namespace

// VIZAZIZO economic base: column resolution, the load's errors, the cut and
// the movement columns, working sets and statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/proteger/proteger.hpp"
#include "core/motores/proteger/proteger_prueba.hpp"
#include "core/plataforma/errores.hpp"
#include "soporte/entorno.hpp"

namespace {

using core::plataforma::Columna;
using core::plataforma::ErrorArchivoNoEncontrado;
using core::plataforma::ErrorValor;
using core::plataforma::Tabla;
using namespace core::motores::proteger;
using proteger_prueba::f;
using proteger_prueba::mensaje;
using proteger_prueba::Linea;
using proteger_prueba::Lineas;

// One row of 1.0 per name: resolving columns depends on the names alone, so the values do not
// matter.
Tabla con_columnas(const std::vector<std::string>& nombres) {
    Tabla t;
    for (const auto& n : nombres) t.agregar_columna(n, Columna(std::vector<double>{1.0}));
    return t;
}

// Names are compared trimmed and without regard to case, but the result keeps the table's own
// spelling, blanks included, so it can be used directly to read the column.
TEST(ProtegerColumnas, ResuelveNombresConBlancosYMayusculasYElUltimoGana) {
    const Tabla t = con_columnas({" Fecha ", "tratamiento", "CANTIDAD", "importe_neto", "COSTO", "costo", "sku"});
    const ColumnasInternas c = identificar_columnas(t);
    EXPECT_EQ(c.fecha, " Fecha ");
    EXPECT_EQ(c.tratamiento, "tratamiento");
    EXPECT_EQ(c.venta_neta, "importe_neto");
    EXPECT_EQ(c.costo_total, "costo");  // the later of two equal names
    EXPECT_EQ(c.producto, "sku");
    // Client and unit cost may be absent without an error; they are simply left empty.
    EXPECT_FALSE(c.cliente.has_value());
    EXPECT_FALSE(c.costo_unitario.has_value());
}

TEST(ProtegerColumnas, ErroresDeCamposObligatoriosYDeCosto) {
    EXPECT_EQ(mensaje<ErrorValor>([] {
                  // Treatment and both cost columns are missing here, and the message names the
                  // treatment, so the required columns are checked before the cost.
                  identificar_columnas(con_columnas({"fecha", "cantidad", "venta_neta"}));
              }),
              "No se encontró la columna interna necesaria para: tratamiento interno Orbel.");
    EXPECT_EQ(mensaje<ErrorValor>([] {
                  identificar_columnas(con_columnas({"fecha", "tratamiento_movimiento", "cantidad", "venta_neta"}));
              }),
              "VIZAZIZO necesita al menos una de estas columnas internas: costo_total o costo_unitario.");
    // Unit cost alone is enough, with no total cost column.
    EXPECT_NO_THROW(identificar_columnas(
        con_columnas({"fecha", "tratamiento_movimiento", "cantidad", "venta_neta", "costo_unitario"})));
    const std::vector<std::string> cols{"x"}, opciones{"a", "b"};
    EXPECT_FALSE(resolver_columna(cols, opciones).has_value());
    // The third argument turns a missing column from an empty result into an error, whose text
    // joins the options with a slash when no other description is given.
    EXPECT_EQ(mensaje<ErrorValor>([&] { resolver_columna(cols, opciones, true); }),
              "No se encontró la columna interna necesaria para: a/b.");
}

TEST(ProtegerColumnas, FechaDeCorteYNumeros) {
    // No date at all is accepted and stays empty, unlike the empty text below, which is an error.
    EXPECT_FALSE(normalizar_fecha_corte(std::nullopt).has_value());
    // The time of day is dropped, leaving only the date.
    EXPECT_EQ(normalizar_fecha_corte(std::string("2025-03-31 17:45")), f("2025-03-31"));
    for (const char* malo : {"", "abc", "31/03/2025"})
        EXPECT_EQ(mensaje<ErrorValor>([&] { normalizar_fecha_corte(std::string(malo)); }),
                  "fecha_corte no es válida. Usa formato YYYY-MM-DD.")
            << malo;
    // Of the five texts, only "5" and "7.5" become numbers. The empty one, "x" and the missing one
    // all turn into missing values, without an error.
    const Columna c = convertir_numerico(Columna(std::vector<std::optional<std::string>>{"5", "7.5", "", "x", {}}));
    ASSERT_EQ(c.tipo(), core::plataforma::TipoColumna::real);
    EXPECT_EQ(c.datos<double>()[0], 5.0);
    EXPECT_EQ(c.datos<double>()[1], 7.5);
    EXPECT_EQ(c.contar_validos(), 2u);
}

// The later line is an adjustment, so a default taken from sales only would give January 10
// instead of January 20.
TEST(ProtegerBase, LaFechaDeCortePorDefectoEsLaUltimaLineaDeCualquierTipo) {
    Lineas l;
    l.venta("2025-01-10", 1, 10, 5);
    l.agregar({.fecha = f("2025-01-20"), .venta_neta = -30, .tratamiento = "AJUSTE"});
    const Tabla t = l.tabla();
    const BasePreparada b = preparar_base_proteger(t);
    EXPECT_EQ(b.fecha_corte, f("2025-01-20"));
    EXPECT_EQ(b.fecha_maxima_disponible, f("2025-01-20"));
    EXPECT_EQ(b.fecha_minima_disponible, f("2025-01-10"));

    // A cut equal to the latest date passes; one day later fails with both dates.
    EXPECT_NO_THROW(preparar_base_proteger(t, f("2025-01-20")));
    EXPECT_EQ(mensaje<ErrorValor>([&] { preparar_base_proteger(t, f("2025-01-21")); }),
              "La fecha de corte solicitada es posterior a la última fecha disponible.\n"
              "Fecha solicitada: 2025-01-21\nÚltima disponible: 2025-01-20");
    // One day before the first line nothing is left, and that is an error, not an empty base.
    EXPECT_EQ(mensaje<ErrorValor>([&] { preparar_base_proteger(t, f("2025-01-09")); }),
              "No existen movimientos internos VENTA/AJUSTE hasta la fecha de corte.");

    Lineas sin_fecha;
    // An otherwise ordinary sale without a date: the search for a latest date finds none.
    sin_fecha.agregar({.fecha = std::nullopt});
    EXPECT_EQ(mensaje<ErrorValor>([&] { preparar_base_proteger(sin_fecha.tabla()); }),
              "No existen movimientos con fecha válida.");
}

// Each line breaks or meets one condition, so every counter below can be traced to particular
// rows. The numbers in the comments are positions in the table, starting at 0.
TEST(ProtegerBase, MovimientosConjuntosYEstadisticas) {
    Lineas l;
    // 0: quantity 0 with a stored cost: margin only.
    l.agregar({.fecha = f("2025-01-01"), .cantidad = 0, .venta_neta = 100, .costo_total = 60});
    // 1: negative net sale: neither base.
    l.agregar({.fecha = f("2025-01-02"), .cantidad = 1, .venta_neta = -50, .tratamiento = " venta "});
    // 2: cost 0 is a usable cost.
    l.agregar({.fecha = f("2025-01-03"), .cantidad = 2, .venta_neta = 20, .tratamiento = "Venta", .costo_total = 0});
    // 3: negative cost.
    l.agregar({.fecha = f("2025-01-04"), .cantidad = 1, .venta_neta = 10, .costo_total = -5});
    // 4: total cost from unit cost times quantity.
    l.agregar({.fecha = f("2025-01-05"), .cantidad = 4, .venta_neta = 40, .costo_unitario = 2.5});
    // 5: an adjustment; 6 and 7 other or missing treatments; 8 undated; 9 after the cut.
    l.agregar({.fecha = f("2025-01-06"), .cantidad = 1, .venta_neta = -30, .tratamiento = "ajuste"});
    l.agregar({.fecha = f("2025-01-06"), .tratamiento = "EXCLUIR"});
    l.agregar({.fecha = f("2025-01-06"), .tratamiento = std::nullopt});
    // Rows 8 and 9 are ordinary sales apart from their date, so only the date can leave them out.
    l.agregar({.fecha = std::nullopt});
    l.agregar({.fecha = f("2025-02-01")});
    const Tabla t = l.tabla();
    const BasePreparada b = preparar_base_proteger(t, f("2025-01-31"));

    // The latest available date is taken before the cut is applied, so it is row 9's date and not
    // one inside the period.
    EXPECT_EQ(b.fecha_maxima_disponible, f("2025-02-01"));
    const auto& e = b.estadisticas;
    // Rows 0 to 5: five sales and one adjustment. Treatments are matched trimmed and in any case,
    // which is why " venta " and "ajuste" count.
    EXPECT_EQ(e.movimientos, 6);
    EXPECT_EQ(e.ventas, 5);
    EXPECT_EQ(e.ajustes, 1);
    // Rows 6 and 7 only. The undated row and the one after the cut are not counted as discarded by
    // treatment.
    EXPECT_EQ(e.movimientos_descartados_tratamiento, 2);
    // A price needs a positive quantity and a positive net sale, so rows 0 and 1 drop out; the
    // negative cost of row 3 does not matter here.
    EXPECT_EQ(e.filas_precio_valido, 3);  // rows 2, 3, 4
    // A margin needs a positive net sale and a cost of zero or more, but no positive quantity, so
    // row 0 stays and row 3 leaves.
    EXPECT_EQ(e.filas_margen_valido, 3);  // rows 0, 2, 4
    EXPECT_EQ(e.ventas_cantidad_no_positiva, 1);
    EXPECT_EQ(e.ventas_neta_no_positiva, 1);
    // Row 1 has neither a total nor a unit cost. Row 4 is not counted, because its unit cost
    // supplies the total.
    EXPECT_EQ(e.ventas_sin_costo, 1);
    EXPECT_EQ(e.ventas_costo_negativo, 1);
    // All five sales count, valid for a base or not: 100 - 50 + 20 + 10 + 40 = 120. Adding the
    // adjustment of -30 gives 90.
    EXPECT_DOUBLE_EQ(e.venta_neta_ventas, 120);
    EXPECT_DOUBLE_EQ(e.venta_neta_ajustes, -30);
    EXPECT_DOUBLE_EQ(e.impacto_neto_economico, 90);

    // The margin base keeps the line order, so its positions 0, 1 and 2 are rows 0, 2 and 4.
    const auto m = b.base_margen().reales("margen_importe");
    const auto pct = b.base_margen().reales("margen_pct");
    EXPECT_DOUBLE_EQ(m[0], 40);
    EXPECT_DOUBLE_EQ(pct[0], 0.4);
    // Row 2 costs nothing, so its margin is the whole sale: 20/20 = 1.
    EXPECT_DOUBLE_EQ(pct[1], 1.0);
    // Row 4 has no stored total, so it is worked out as 4 * 2.5 = 10.
    EXPECT_DOUBLE_EQ(b.base_margen().reales("_costo_total")[2], 10);
    // The first row of the price base is row 2, since rows 0 and 1 are left out: 20/2 = 10.
    EXPECT_DOUBLE_EQ(b.base_precio().reales("precio_efectivo")[0], 10);
    ASSERT_EQ(b.base_ajustes().filas(), 1u);
    EXPECT_DOUBLE_EQ(b.base_ajustes().reales("_venta_neta")[0], -30);
    // No taxes column and no gross column: both missing everywhere.
    EXPECT_EQ(b.movimientos.columna("_impuestos").contar_validos(), 0u);
    // The caller's table is not changed.
    EXPECT_EQ(t.filas(), 10u);
    EXPECT_FALSE(t.tiene_columna("es_venta"));
}

TEST(ProtegerCarga, ErroresDelAlmacen) {
    // Starts from a new application folder, so the database path points to a file that does not
    // exist yet.
    pruebas::nueva_carpeta_aplicacion("proteger-sin-base");
    EXPECT_EQ(mensaje<ErrorArchivoNoEncontrado>([] { ejecutar_proteger(1); }),
              "No existe la base de datos:\n" + obtener_ruta_base_datos().string());
    // The failed run must not leave a file behind; an empty database would change the error of the
    // next run.
    EXPECT_FALSE(std::filesystem::exists(obtener_ruta_base_datos()));

    historial_prueba::Historial h;
    h.cliente(1, "Uno");
    h.producto(10, "P10");
    h.linea("2025-01-05", 1, 10, 100.0);
    // A cost of 60 on a net sale of 100 gives the margin of 0.4 expected at the end.
    h.con().exec("UPDATE ventas SET costo_total = 60");
    // The database now exists but holds sales for company 1 only. The full run and the load alone
    // must give the same message.
    EXPECT_EQ(mensaje<ErrorValor>([] { ejecutar_proteger(2); }), "No existen ventas para empresa_id 2.");
    EXPECT_EQ(mensaje<ErrorValor>([] { cargar_datos_proteger(2); }), "No existen ventas para empresa_id 2.");

    const CargaProteger carga = cargar_datos_proteger(1);
    EXPECT_EQ(carga.ventas.filas(), 1u);
    // Both columns have to be in the loaded table even though this test never gives a segment or a
    // document type.
    EXPECT_TRUE(carga.ventas.tiene_columna("segmento"));
    EXPECT_TRUE(carga.ventas.tiene_columna("tipo_documento"));

    const auto r = ejecutar_proteger(1);
    EXPECT_EQ(r->version, "PROTEGER_BASE_ECONOMICA_V1");
    EXPECT_EQ(r->ruta_bd, obtener_ruta_base_datos().string());
    EXPECT_EQ(r->estadisticas.filas_margen_valido, 1);
    // (100 - 60) / 100 = 0.4, this time reached from the stored line instead of an in-memory
    // table.
    EXPECT_DOUBLE_EQ(r->base_margen().reales("margen_pct")[0], 0.4);
}

}  // namespace

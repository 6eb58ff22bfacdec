/*
 * Checks, with GoogleTest, how a prioritisation run is turned into stored rows. Two table builders
 * turn small client and engine structs into the columnar input of the service, and a text view of
 * the output cells makes NULL, integer, real and text distinguishable. The first tests call
 * converters, row builders and checks directly; the later ones run the whole operation against a
 * test store, first with fixed engine output and then with the real engines. A full run refreshes
 * the operational base, calls the engines, checks their output, drops historical clients, writes,
 * and counts again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/motores/crecer/crecer.hpp"
#include "core/motores/comun/modo_operativo.hpp"
#include "core/motores/proteger/proteger_margen_aislado.hpp"
#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/tabla_json.hpp"
#include "core/servicios/cartera_prueba.hpp"

namespace {

namespace p = core::persistir_ejecucion_orbel;
namespace pl = core::plataforma;
using cartera_prueba::Almacen;
using p::ValorCelda;
using p::ValorSql;
using pl::Columna;
using pl::Fecha;
using pl::FechaHora;
using pl::Tabla;
using pl::TipoColumna;

// ---------------------------------------------------------------- fixtures

struct Cliente {
    std::int64_t id;
    // Decides the principal opportunity: the client's engine row whose name equals this one is
    // marked 1, the client's other rows 0.
    std::string motor_prioridad;
    std::optional<Fecha> fecha_objetivo = std::nullopt;
};

// One engine row for one client. The defaults let a case name only the fields it is about, but
// both positional and designated initialisers depend on the declaration order, so fields must not
// be reordered. The client is a variant cell because ids may arrive as integer, real or missing.
struct Motor {
    ValorCelda cliente;
    std::string motor;
    std::optional<std::int64_t> producto = std::nullopt;
    std::optional<std::string> senal = "SEÑAL";
    std::optional<std::string> detalle = "DETALLE";
    std::optional<double> dias_sin_compra = std::nullopt;
    std::optional<double> ciclo = std::nullopt;
    std::optional<double> sku_abandonados = std::nullopt;
    std::optional<std::int64_t> numero_oportunidades = std::nullopt;
    std::optional<Fecha> fecha_objetivo = std::nullopt;
    // The client's figures at the cut on its RECUPERAR row.
    std::optional<double> venta_90d = std::nullopt;
    // Stored as a percentage, so the client row multiplies it by 100: -0.7 here becomes -70.0
    // there.
    std::optional<double> variacion = std::nullopt;  // a fraction, as the engine gives it
    std::optional<Fecha> ultima_compra = std::nullopt;
    std::optional<std::string> estado = std::nullopt;
};

// The prioritised client rows: every column the client rows read, most of them missing.
Tabla tabla_clientes(const std::vector<Cliente>& cs) {
    // Sizes the filler columns, which must have as many rows as the columns built from the
    // structs.
    const std::size_t n = cs.size();
    std::vector<std::int64_t> id;
    std::vector<std::string> motor, prioridad;
    std::vector<double> score;
    std::vector<std::optional<Fecha>> fecha;
    for (const Cliente& c : cs) {
        id.push_back(c.id);
        motor.push_back(c.motor_prioridad);
        prioridad.push_back("1. URGENTE");
        score.push_back(80.5);
        fecha.push_back(c.fecha_objetivo);
    }
    Tabla t;
    t.agregar_columna("cliente_id_orbel", Columna(id));
    t.agregar_columna("score_orbel", Columna(score));
    t.agregar_columna("prioridad_orbel", Columna(prioridad));
    const auto& cols = p::COLUMNAS_RESULTADO_CLIENTE();
    // Positions below 22 are skipped: the stored names there are not read under the same name from
    // this table, as nivel_prioridad, which comes from prioridad_orbel. From 22 on a column must
    // exist under its stored name or building the rows fails. A new column inserted before that
    // position shifts this boundary.
    for (std::size_t c = 22; c < cols.size(); ++c) {
        if (cols[c] == "motor_prioridad") t.agregar_columna(cols[c], Columna(motor));
        else if (cols[c] == "fecha_objetivo") t.agregar_columna(cols[c], Columna(fecha));
        else t.agregar_columna(cols[c], Columna(TipoColumna::real, n));
    }
    return t;
}

// Builds the engine table in input order, which matters because row lookup returns the first
// match. Each struct adds one entry to every vector, missing values included, so that the columns
// stay the same length.
Tabla tabla_motores(const std::vector<Motor>& ms) {
    std::vector<std::optional<std::int64_t>> id, producto, numero;
    std::vector<std::optional<double>> id_real, dias, ciclo, sku, score;
    std::vector<std::string> motor;
    std::vector<std::optional<std::string>> senal, detalle, estado;
    std::vector<std::optional<Fecha>> fecha, ultima;
    std::vector<std::optional<double>> venta, habitual, variacion;
    bool ids_reales = false;
    // The id column has a single type, so one real id makes the whole column real. This must be
    // known before the table is assembled; with ids 42.0 and 42.5 the real vector is used, with
    // integers alone the integer one.
    for (const Motor& m : ms) ids_reales |= std::holds_alternative<double>(m.cliente);
    for (const Motor& m : ms) {
        // Both id vectors grow on each row, whichever is used later. A real id leaves a gap in the
        // integer vector, and a cell that is neither integer nor real is missing in both.
        if (const auto* e = std::get_if<std::int64_t>(&m.cliente)) {
            id.push_back(*e);
            id_real.push_back(static_cast<double>(*e));
        } else if (const auto* d = std::get_if<double>(&m.cliente)) {
            id.push_back(std::nullopt);
            id_real.push_back(*d);
        } else {
            id.push_back(std::nullopt);
            id_real.push_back(std::nullopt);
        }
        motor.push_back(m.motor);
        producto.push_back(m.producto);
        senal.push_back(m.senal);
        detalle.push_back(m.detalle);
        dias.push_back(m.dias_sin_compra);
        ciclo.push_back(m.ciclo);
        sku.push_back(m.sku_abandonados);
        numero.push_back(m.numero_oportunidades);
        fecha.push_back(m.fecha_objetivo);
        score.push_back(70.0);
        venta.push_back(m.venta_90d);
        // The usual sale is derived as twice the 90-day sale, so 300 gives 600.0 in the expected
        // client row, and a missing sale leaves both missing.
        habitual.push_back(m.venta_90d ? std::optional<double>(*m.venta_90d * 2) : std::nullopt);
        variacion.push_back(m.variacion);
        ultima.push_back(m.ultima_compra);
        estado.push_back(m.estado);
    }
    Tabla t;
    if (ids_reales) t.agregar_columna("cliente_id_orbel", Columna(id_real));
    else t.agregar_columna("cliente_id_orbel", Columna(id));
    t.agregar_columna("motor", Columna(motor));
    t.agregar_columna("producto_principal_id", Columna(producto));
    t.agregar_columna("senal_principal", Columna(senal));
    t.agregar_columna("detalle_fuente", Columna(detalle));
    t.agregar_columna("score_orbel", Columna(score));
    t.agregar_columna("recuperar_dias_sin_compra", Columna(dias));
    t.agregar_columna("recuperar_ciclo", Columna(ciclo));
    t.agregar_columna("recuperar_sku_abandonados", Columna(sku));
    t.agregar_columna("numero_oportunidades", Columna(numero));
    t.agregar_columna("fecha_objetivo", Columna(fecha));
    t.agregar_columna("recuperar_venta_90d", Columna(venta));
    t.agregar_columna("recuperar_venta_habitual_90d", Columna(habitual));
    t.agregar_columna("recuperar_variacion_venta_pct", Columna(variacion));
    t.agregar_columna("recuperar_ultima_compra", Columna(ultima));
    t.agregar_columna("recuperar_estado_cliente", Columna(estado));
    return t;
}

// Returns a mutable result so that a test can remove a column, replace a table or change the
// verdict before handing it over. The verdict defaults to true because a false one stops the
// output checks before they look at the tables.
std::shared_ptr<p::ResultadoPriorizar> resultado(const std::vector<Cliente>& cs, const std::vector<Motor>& ms,
                                                 Fecha corte = Fecha(2024, 6, 30), bool correcta = true) {
    auto r = std::make_shared<p::ResultadoPriorizar>();
    r->fecha_corte = corte;
    r->clientes = tabla_clientes(cs);
    r->base_motor_cliente = tabla_motores(ms);
    r->validacion["validacion_critica_correcta"] = correcta;
    return r;
}

// A row of registros as text for comparison ("NULL" for missing).
std::string como_texto(const ValorSql& v) {
    // Follows the order of the variant's alternatives: missing, integer, real, text. Reals keep
    // their decimal part and text gets quotes, so 2, 2.0 and '2' compare as different values, and
    // a stored text NULL cannot pass for a missing one.
    switch (v.index()) {
        case 0: return "NULL";
        case 1: return std::to_string(std::get<std::int64_t>(v));
        case 2: return pl::texto_real(std::get<double>(v));
        default: return "'" + std::get<std::string>(v) + "'";
    }
}

// Finds a cell by column name, so the assertions do not depend on positions. An unknown name
// records a failure but does not stop the function; the checked access then throws for a
// full-width row instead of reading past its end.
std::string en(const std::vector<ValorSql>& fila, const std::vector<std::string>& columnas, const std::string& nombre) {
    const auto it = std::find(columnas.begin(), columnas.end(), nombre);
    EXPECT_NE(it, columnas.end()) << nombre;
    return como_texto(fila.at(static_cast<std::size_t>(it - columnas.begin())));
}

using almacen_prueba::mensaje_de;

// ---------------------------------------------------------------- converters and key

TEST(PersistirValores, ConvertersByType) {
    // NaN and a missing cell both become NULL, while infinity is kept as a real.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Caso {
        ValorCelda entrada;
        std::string sql;
    };
    // Booleans become 1 and 0, dates ISO text. Of the two timestamps, midnight has no fraction,
    // and 8 h 30 min plus 5 microseconds ends in .000005. Text passes through with its blanks,
    // since trimming belongs to the text converter checked further down.
    for (const Caso& c : std::vector<Caso>{
             {std::monostate{}, "NULL"},
             {nan, "NULL"},
             {true, "1"},
             {false, "0"},
             {Fecha(2024, 3, 1), "'2024-03-01'"},
             {FechaHora::desde(Fecha(2024, 3, 1)), "'2024-03-01T00:00:00'"},
             {FechaHora::desde(Fecha(2024, 3, 1), (8 * 3600 + 30 * 60) * 1'000'000LL + 5),
              "'2024-03-01T08:30:00.000005'"},
             {inf, "inf"},
             {std::int64_t{12}, "12"},
             {std::string(" x "), "' x '"},
         })
        EXPECT_EQ(como_texto(p::sqlite_valor(c.entrada)), c.sql);

    // Numeric text is read as a real and then cut toward zero: 12.9 gives 12 and -3.7 gives -3,
    // not -4. Surrounding blanks and exponents are accepted.
    EXPECT_EQ(p::entero_o_none(std::string("12.9")), 12);
    EXPECT_EQ(p::entero_o_none(std::string(" -3.7 ")), -3);
    EXPECT_EQ(p::entero_o_none(std::string("1e3")), 1000);
    EXPECT_EQ(p::entero_o_none(-3.7), -3);
    EXPECT_EQ(p::entero_o_none(true), 1);
    // Infinity has no integer value, so the conversion yields nothing instead of an arbitrary
    // number.
    EXPECT_FALSE(p::entero_o_none(inf));
    EXPECT_FALSE(p::entero_o_none(std::string("abc")));
    // A decimal comma is not a number here; the result is missing rather than 3 or 35.
    EXPECT_FALSE(p::numero_o_none(std::string("3,5")));
    EXPECT_EQ(p::numero_o_none(std::string(" 2.5 ")), 2.5);
    EXPECT_FALSE(p::numero_o_none(nan));
    // A non-breaking space counts as blank just as a tab does, so text made of them is treated as
    // missing.
    EXPECT_FALSE(p::texto_o_none(std::string(" \t\u00a0")));
    EXPECT_EQ(p::texto_o_none(std::int64_t{12}), "12");
    EXPECT_EQ(p::texto_o_none(std::string("  hola ")), "hola");
}

// The key joins the client id and the engine name, trimmed and in capitals, with two colons.
// Integer 42, real 42.0 and text 42 must give the same prefix, because the key links an
// opportunity to its earlier occurrences across runs.
TEST(PersistirValores, OpportunityKey) {
    EXPECT_EQ(p::construir_clave_oportunidad(42.0, std::string(" crecer ")), "42::CRECER");
    EXPECT_EQ(p::construir_clave_oportunidad(std::string("42"), std::string("VIZAZIZO")), "42::VIZAZIZO");
    EXPECT_EQ(p::construir_clave_oportunidad(std::int64_t{-7}, std::string("recuperar")), "-7::RECUPERAR");
    // An id that cannot be read as an integer throws instead of producing a partial key. Text 42.0
    // is refused although the real 42.0 is accepted: text must already be written as an integer.
    for (const ValorCelda& malo : {ValorCelda{}, ValorCelda(std::numeric_limits<double>::quiet_NaN()),
                                   ValorCelda(std::string("42.0")), ValorCelda(std::string("x"))})
        EXPECT_THROW(p::construir_clave_oportunidad(malo, std::string("CRECER")), pl::ErrorValor);
}

// ---------------------------------------------------------------- rows

TEST(PersistirRegistros, ClientRowsReadTheRecoveryContextTheEnginesCarry) {
    // The clients cover four situations: a full RECUPERAR row, one still within its cycle, one
    // with almost everything missing, and a client with no RECUPERAR row whose context comes from
    // CRECER and ANTICIPAR.
    const auto r =
        resultado({{1, "RECUPERAR"}, {2, "RECUPERAR"}, {3, "RECUPERAR"}, {4, "CRECER", Fecha(2024, 7, 2)}},
                  {
                      {.cliente = std::int64_t{1},
                       .motor = "RECUPERAR",
                       .dias_sin_compra = 40,
                       .ciclo = 30,
                       .sku_abandonados = 2,
                       .venta_90d = 300,
                       .variacion = -0.7,
                       .ultima_compra = Fecha(2024, 5, 21),
                       .estado = "EN RIESGO"},
                      {.cliente = std::int64_t{2},
                       .motor = "RECUPERAR",
                       .dias_sin_compra = 20,
                       .ciclo = 30,
                       .sku_abandonados = 0},
                      {.cliente = std::int64_t{3}, .motor = "RECUPERAR", .dias_sin_compra = 50},
                      {.cliente = std::int64_t{4}, .motor = "CRECER", .numero_oportunidades = 3},
                      {.cliente = std::int64_t{4}, .motor = "ANTICIPAR", .fecha_objetivo = Fecha(2024, 7, 15)},
                  });
    // Takes the engine table as well as the client table, because recovery, cross-sell and
    // next-purchase values are looked up in the client's engine rows.
    const auto filas = p::construir_registros_resultado_cliente(9, r->clientes, r->base_motor_cliente);
    const auto& cols = p::COLUMNAS_RESULTADO_CLIENTE();
    // Fixes the width of the stored row. Names and values are matched by position, so a column
    // added to the list needs its value at the same place in the row.
    ASSERT_EQ(cols.size(), 56u);
    ASSERT_EQ(filas.size(), 4u);
    // Holds the rendered text of the cells, so the expected type is checked along with the value.
    struct Esperado {
        std::string dias_sin_compra, ciclo, atraso, abandonados, volumen_bajo, cross_sell, proxima;
        std::string venta_90d, habitual, variacion, ultima, estado;
    };
    // The delay is days without buying minus the cycle, floored at zero: 40 - 30 = 10.0, while 20
    // - 30 gives 0.0, and without a cycle it is NULL. Abandoned products distinguish a missing
    // row, stored as 0, from a missing count on a row that exists, stored as NULL. Cross-sell 3 is
    // the opportunity count of the CRECER row.
    const std::vector<Esperado> esperados{
        {"40.0", "30.0", "10.0", "2.0", "0", "0", "NULL", "300.0", "600.0", "-70.0", "'2024-05-21'", "'EN RIESGO'"},
        {"20.0", "30.0", "0.0", "0", "0", "0", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        // a missing count on a present row stays NULL
        {"50.0", "NULL", "NULL", "NULL", "0", "0", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        // no RECUPERAR row
        {"NULL", "NULL", "NULL", "0", "0", "3", "'2024-07-15'", "NULL", "NULL", "NULL", "NULL", "NULL"},
    };
    // Rows come out in the order of the client table, which lets the index pair them with the
    // expectations.
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const auto& f = filas[i];
        ASSERT_EQ(f.size(), 56u);
        EXPECT_EQ(en(f, cols, "ejecucion_id"), "9");
        EXPECT_EQ(en(f, cols, "dias_sin_compra"), esperados[i].dias_sin_compra) << i;
        EXPECT_EQ(en(f, cols, "ciclo_habitual"), esperados[i].ciclo) << i;
        EXPECT_EQ(en(f, cols, "dias_atraso"), esperados[i].atraso) << i;
        EXPECT_EQ(en(f, cols, "sku_abandonados"), esperados[i].abandonados) << i;
        EXPECT_EQ(en(f, cols, "sku_volumen_bajo"), esperados[i].volumen_bajo) << i;
        EXPECT_EQ(en(f, cols, "oportunidades_cross_sell"), esperados[i].cross_sell) << i;
        EXPECT_EQ(en(f, cols, "fecha_proxima_compra"), esperados[i].proxima) << i;
        EXPECT_EQ(en(f, cols, "venta_90d"), esperados[i].venta_90d) << i;
        EXPECT_EQ(en(f, cols, "venta_habitual"), esperados[i].habitual) << i;
        EXPECT_EQ(en(f, cols, "variacion_venta_pct"), esperados[i].variacion) << i;
        EXPECT_EQ(en(f, cols, "ultima_compra"), esperados[i].ultima) << i;
        EXPECT_EQ(en(f, cols, "estado_cliente"), esperados[i].estado) << i;
        EXPECT_EQ(en(f, cols, "sku_activos"), "0");  // no engine gives it
        EXPECT_EQ(en(f, cols, "margen_actual"), "NULL");
        EXPECT_EQ(en(f, cols, "nivel_prioridad"), "'1. URGENTE'");
    }
    // The client's own target date is kept apart from the next purchase: this client stores 2 July
    // here and 15 July, from the ANTICIPAR row, in fecha_proxima_compra.
    EXPECT_EQ(en(filas[3], cols, "fecha_objetivo"), "'2024-07-02'");
    EXPECT_EQ(en(filas[3], cols, "motor_prioridad"), "'CRECER'");

    // A client row without a column it stores is an error.
    Tabla incompleta = r->clientes.copia();
    // Works on a copy, so the complete client table stays available.
    incompleta.eliminar_columnas({"motivo_prioridad"});
    EXPECT_THROW(p::construir_registros_resultado_cliente(9, incompleta, r->base_motor_cliente), pl::ErrorClave);
    // Tables with no rows and no columns give an empty list; the missing-column error concerns
    // tables that have rows to store.
    EXPECT_TRUE(p::construir_registros_resultado_cliente(9, Tabla{}, Tabla{}).empty());
}

// Covers the fallbacks of an opportunity row. Three engine rows but one client row show that
// output follows the engine table, and that a client absent from the client table still gets an
// opportunity, though not a principal one.
TEST(PersistirRegistros, OpportunityRowsSignalsPrincipalAndHistoryLink) {
    const auto r = resultado(
        {{1, "ANTICIPAR"}},
        {
            {.cliente = std::int64_t{1}, .motor = "RECUPERAR", .producto = 2, .senal = " ", .detalle = " "},
            {.cliente = std::int64_t{1}, .motor = "ANTICIPAR", .senal = "Compra próxima", .detalle = std::nullopt},
            {std::int64_t{5}, "CRECER"},  // a client without a client row
        });
    // Maps a key to the id of its last stored opportunity. Only the ANTICIPAR key is present, so
    // only that row may receive 77.
    const std::map<std::string, std::int64_t> historia{{"1::ANTICIPAR", 77}};
    const auto filas = p::construir_registros_oportunidades(3, r->base_motor_cliente, r->clientes, historia);
    const auto& cols = p::COLUMNAS_OPORTUNIDADES();
    ASSERT_EQ(cols.size(), 42u);
    ASSERT_EQ(filas.size(), 3u);
    // A blank signal counts as missing: the detector falls back to the engine name.
    EXPECT_EQ(en(filas[0], cols, "detector"), "'RECUPERAR'");
    EXPECT_EQ(en(filas[0], cols, "descripcion"), "NULL");
    // The source detail is stored as it came, a single blank included, even though the same blank
    // is not good enough for the description.
    EXPECT_EQ(en(filas[0], cols, "detalle_fuente"), "' '");
    EXPECT_EQ(en(filas[0], cols, "producto_id_orbel"), "2");
    EXPECT_EQ(en(filas[0], cols, "es_prioridad_principal"), "0");
    EXPECT_EQ(en(filas[0], cols, "oportunidad_anterior_id"), "NULL");
    EXPECT_EQ(en(filas[0], cols, "clave_oportunidad"), "'1::RECUPERAR'");
    EXPECT_EQ(en(filas[0], cols, "estado"), "'PENDIENTE'");
    EXPECT_EQ(en(filas[1], cols, "detector"), "'Compra próxima'");
    // With no detail, the description is taken from the signal.
    EXPECT_EQ(en(filas[1], cols, "descripcion"), "'Compra próxima'");
    EXPECT_EQ(en(filas[1], cols, "es_prioridad_principal"), "1");
    EXPECT_EQ(en(filas[1], cols, "oportunidad_anterior_id"), "77");
    EXPECT_EQ(en(filas[1], cols, "nivel_fuente"), "NULL");  // an absent column gives NULL
    EXPECT_EQ(en(filas[2], cols, "es_prioridad_principal"), "0");
    EXPECT_EQ(en(filas[2], cols, "producto_id_orbel"), "NULL");
}

// The lookup returns a row index, or nothing, and the cell reader accepts that optional index
// directly, so callers need no separate branch for a client without the engine.
TEST(PersistirRegistros, EngineRowLookupAndCells) {
    const auto r =
        resultado({}, {{42.0, "CRECER"}, {42.5, "RECUPERAR"}, {.cliente = 42.0, .motor = "CRECER", .producto = 9}});
    const Tabla& base = r->base_motor_cliente;
    EXPECT_EQ(p::obtener_fila_motor(base, 42, "CRECER"), 0u);    // the first of two in table order
    EXPECT_FALSE(p::obtener_fila_motor(base, 42, "crecer"));     // the engine name compares exactly
    EXPECT_FALSE(p::obtener_fila_motor(base, 42, "RECUPERAR"));  // 42.5 is not 42
    EXPECT_EQ(como_texto(p::sqlite_valor(p::obtener_de_fila(base, 2u, "producto_principal_id"))), "9");
    // The given default replaces a column that the table lacks.
    EXPECT_EQ(como_texto(p::sqlite_valor(p::obtener_de_fila(base, 2u, "no_existe", std::int64_t{5}))), "5");
    // The same default applies when the lookup found no row, even for a column that exists.
    EXPECT_EQ(como_texto(p::sqlite_valor(p::obtener_de_fila(base, std::nullopt, "motor", std::int64_t{5}))), "5");
}

// The history keeps one id per key. Later runs win over earlier ones, and within one run the
// highest opportunity id wins; rows of other companies must not take part.
TEST(PersistirRegistros, HistoryTakesTheLatestRunOfTheCompany) {
    Almacen a;
    const auto run5 = a.ejecucion("2024-01-31");
    const auto run9 = a.ejecucion("2024-02-29");
    a.oportunidad(run5, 1, "7::VIZAZIZO");
    const auto alta = a.oportunidad(run9, 1, "7::VIZAZIZO");
    // The index refuses a second row with the same run and key. It is dropped so that the tie
    // within one run can be built at all.
    a.con().exec("DROP INDEX IF EXISTS idx_oportunidades_ejecucion_clave");
    const auto mas_alta = a.oportunidad(run9, 1, "7::VIZAZIZO");
    ASSERT_GT(mas_alta, alta);
    const auto crecer = a.oportunidad(run5, 1, "8::CRECER");
    ASSERT_GT(a.oportunidad(run5, 1, "7::VIZAZIZO"), mas_alta);  // a higher id of an older run
    // Inserted directly so that it belongs to company 2. Being the newest run, it would win both
    // keys below if the query did not filter by company.
    a.con().exec("INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (2, '2024-03-31')");
    const auto ajena = a.con().getLastInsertRowid();  // another company's run, the newest
    a.oportunidad(ajena, 1, "9::ANTICIPAR");
    a.oportunidad(ajena, 1, "7::VIZAZIZO");

    const auto h = p::obtener_historia_oportunidades(a.con(), 1);
    // The VIZAZIZO key resolves to the second row of the February run, although an older run holds
    // a higher id. The CRECER key shows that history is not limited to the latest run: it appears
    // only in January's and is still found.
    EXPECT_EQ(h, (std::map<std::string, std::int64_t>{{"7::VIZAZIZO", mas_alta}, {"8::CRECER", crecer}}));
    // A company without runs gets an empty map, not an error.
    EXPECT_TRUE(p::obtener_historia_oportunidades(a.con(), 5).empty());
}

// ---------------------------------------------------------------- guards and checks

TEST(PersistirControles, SchemaGuardNamesEveryMissingColumn) {
    // A bare in-memory database is used because the test needs tables with chosen columns missing,
    // which the test store does not have.
    SQLite::Database con(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    con.exec(
        "CREATE TABLE ejecuciones_orbel (ejecucion_id INTEGER PRIMARY KEY, empresa_id INTEGER, "
        "ejecucion_anterior_id INTEGER, fecha_corte_datos TEXT, clientes_analizados INTEGER, "
        "productos_analizados INTEGER, version_motor TEXT)");
    // SQLite accepts columns without a type, and the guard looks at names. This table has what is
    // required, so it must not appear in the first message.
    con.exec(
        "CREATE TABLE resultado_cliente (ejecucion_id, cliente_id_orbel, score_orbel, nivel_prioridad, "
        "ranking_prioridad_comercial, motor_prioridad, clase_prioridad, orden_prioridad, accion_prioridad, "
        "referencia_economica_principal)");
    con.exec(
        "CREATE TABLE oportunidades (ejecucion_id, cliente_id_orbel, familia, detector, score, impacto, confianza, "
        "urgencia, accionabilidad, oportunidad_anterior_id, es_prioridad_principal)");
    // The message gathers the problems of all tables before throwing: column names in alphabetical
    // order, tables separated by a bar, complete tables left out.
    EXPECT_EQ(mensaje_de([&] { p::validar_esquema(con); }),
              "Persistencia no migrada correctamente. ejecuciones_orbel: clientes_con_prioridad, "
              "oportunidades_generadas, validacion_critica, version_priorizar | oportunidades: clave_oportunidad");
    // A table that does not exist is reported as lacking its columns, in the same message, instead
    // of ending in an SQL error.
    con.exec("DROP TABLE resultado_cliente");
    EXPECT_NE(mensaje_de([&] {
                  p::validar_esquema(con);
              }).find(" | resultado_cliente: accion_prioridad, clase_prioridad, cliente_id_orbel, ejecucion_id, "),
              std::string::npos);

    Almacen a;  // the current store passes
    EXPECT_NO_THROW(p::validar_esquema(a.con()));
}

// Starts from a stored run that agrees with its expected counts, then adds rows that break one
// rule after another. Rows accumulate, so the expected opportunity total must grow with them: 3,
// then 5, then 6.
TEST(PersistirControles, PostWriteCountsAndTheirMessages) {
    Almacen a;
    const auto run = a.ejecucion("2024-06-30");
    a.con().exec("INSERT INTO resultado_cliente (ejecucion_id, cliente_id_orbel) VALUES (" + std::to_string(run) +
                 ", 1), (" + std::to_string(run) + ", 2)");
    // Writes one opportunity straight into the table, going around the service, so that states
    // which the service would refuse can be stored.
    const auto opp = [&](std::int64_t cliente, const char* clave, int principal) {
        SQLite::Statement s(a.con(),
                            "INSERT INTO oportunidades (ejecucion_id, cliente_id_orbel, familia, detector, "
                            "clave_oportunidad, es_prioridad_principal) VALUES (?, ?, 'F', 'D', ?, ?)");
        s.bind(1, run);
        s.bind(2, cliente);
        // A null pointer is bound as SQL NULL instead of being read as text.
        if (clave) s.bind(3, clave);
        else s.bind(3);
        s.bind(4, principal);
        s.exec();
    };
    opp(1, "1::RECUPERAR", 1);
    opp(2, "2::CRECER", 1);
    opp(2, "2::VIZAZIZO", 0);
    // Two clients, three opportunities and two principals: the principals must match the number of
    // clients, not of opportunities.
    const auto ok = p::validar_persistencia(a.con(), run, 2, 3);
    EXPECT_EQ(
        ok.a_json().dump(),
        R"({"resultado_cliente":2,"oportunidades":3,"prioridades_principales":2,"clientes_en_oportunidades":2,"claves_duplicadas":0})");

    struct Caso {
        std::int64_t clientes, oportunidades;
        std::string mensaje;
    };
    // Client rows are compared first, then opportunities, so each case changes one expected count
    // and leaves the other right.
    for (const Caso& c : std::vector<Caso>{
             {3, 3, "Conteo incorrecto en resultado_cliente. Esperado=3, guardado=2"},
             {2, 4, "Conteo incorrecto en oportunidades. Esperado=4, guardado=3"},
         })
        EXPECT_EQ(mensaje_de([&] { p::validar_persistencia(a.con(), run, c.clientes, c.oportunidades); }), c.mensaje);

    // SQLite treats NULLs in a unique index as distinct, so both rows are accepted. The later
    // grouping puts them together, which is how a repeated key can be found after the insert.
    opp(2, nullptr, 0);
    opp(2, nullptr, 0);  // two null keys pass the unique index and count as one repeated key
    EXPECT_EQ(mensaje_de([&] { p::validar_persistencia(a.con(), run, 2, 5); }),
              "Se detectaron claves de oportunidad duplicadas después del INSERT.");
    // A second principal for client 2 makes three for two clients. The repeated null keys are
    // still there, so getting this message also shows that principals are checked before
    // duplicates.
    opp(2, "2::ANTICIPAR", 1);
    EXPECT_EQ(mensaje_de([&] { p::validar_persistencia(a.con(), run, 2, 6); }),
              "Cantidad incorrecta de prioridades principales en oportunidades. Esperado=2, guardado=3");
    // A run id with no rows agrees with expected counts of zero, which a run without signals
    // relies on.
    EXPECT_EQ(
        p::validar_persistencia(a.con(), run + 1, 0, 0).a_json().dump(),
        R"({"resultado_cliente":0,"oportunidades":0,"prioridades_principales":0,"clientes_en_oportunidades":0,"claves_duplicadas":0})");
}

// Each case satisfies the checks that come before the one it targets, so the case list also fixes
// their order: verdict, repeated clients, repeated engine rows, repeated keys, principals, and
// then the client and product catalogues.
TEST(PersistirControles, OutputChecksBeforeWriting) {
    Almacen a;  // clients 1-3, products 1-2 of company 1
    a.cliente(10, "Otra empresa", 2);
    struct Caso {
        const char* nombre;
        std::shared_ptr<p::ResultadoPriorizar> r;
        std::string mensaje;
    };
    // Every one of the thirty clients has its matching principal row, so the earlier checks pass
    // and the catalogue check is reached.
    std::vector<Motor> treinta;
    std::vector<Cliente> treinta_clientes;
    // Ids 100 to 129 are outside the catalogue, but the expected message ends at 119: the list of
    // missing ids is cut to the first twenty.
    for (std::int64_t id = 100; id < 130; ++id) {
        treinta.push_back({id, "CRECER"});
        treinta_clientes.push_back({id, "CRECER"});
    }
    // The first case also repeats a client, which proves that the verdict goes first. In the
    // repeated-key case the engine names differ as text, so the row check passes, but trimming and
    // capitals turn both into 1::RECUPERAR. In the principal case client 2 asks for ANTICIPAR and
    // has only CRECER, leaving one principal for two clients.
    const std::vector<Caso> casos{
        {"veredicto", resultado({{1, "CRECER"}, {1, "CRECER"}}, {}, Fecha(2024, 6, 30), false),
         "PRIORIZAR no pasó su validación crítica."},
        {"clientes duplicados", resultado({{1, "CRECER"}, {1, "CRECER"}}, {}),
         "La salida consolidada contiene clientes duplicados."},
        {"motor duplicado", resultado({{1, "CRECER"}}, {{std::int64_t{1}, "CRECER"}, {std::int64_t{1}, "CRECER"}}),
         "La base Motor+Cliente contiene duplicados."},
        {"clave duplicada",
         resultado({{1, "RECUPERAR"}}, {{std::int64_t{1}, "RECUPERAR"}, {std::int64_t{1}, "recuperar "}}),
         "Existen claves de oportunidad duplicadas."},
        {"sin principal",
         resultado({{1, "CRECER"}, {2, "ANTICIPAR"}}, {{std::int64_t{1}, "CRECER"}, {std::int64_t{2}, "CRECER"}}),
         "No existe exactamente una oportunidad principal por cliente. Principales=1, clientes=2"},
        {"treinta clientes fuera del catálogo", resultado(treinta_clientes, treinta),
         "Hay clientes Orbel inexistentes en el catálogo clientes: 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, "
         "110, 111, 112, 113, 114, 115, 116, 117, 118, 119"},
        {"producto inexistente",
         resultado({{1, "CRECER"}}, {{.cliente = std::int64_t{1}, .motor = "CRECER", .producto = 99}}),
         "Hay productos Orbel inexistentes en el catálogo productos: 99"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(mensaje_de([&] { p::validar_salida_orbel(a.con(), *c.r); }), c.mensaje) << c.nombre;

    // A client of another company's catalogue and a product id written 2.0 pass.
    auto r = resultado({{10, "CRECER"}}, {{std::int64_t{10}, "CRECER"}});
    // A product column with gaps may arrive as real, so 2.0 has to be matched with product 2 of
    // the catalogue.
    r->base_motor_cliente.agregar_columna("producto_principal_id", Columna(std::vector<double>{2.0}));
    EXPECT_EQ(
        p::validar_salida_orbel(a.con(), *r).a_json().dump(),
        R"({"clientes_finales":1,"oportunidades":1,"prioridades_principales":1,"clientes_fk_correctos":true,"productos_fk_correctos":true})");
    // The record of a run without signals: empty tables with only the key columns.
    auto vacio = resultado({}, {});
    // Drops the product column too, so the product check must cope with its absence. Zero
    // principals for zero clients satisfies the principal rule.
    vacio->base_motor_cliente = vacio->base_motor_cliente.seleccionar({"cliente_id_orbel", "motor"});
    EXPECT_EQ(p::validar_salida_orbel(a.con(), *vacio).a_json()["clientes_finales"], 0);
}

// ---------------------------------------------------------------- the stored run

// Company 1 at cut 2024-06-30: client 1 buys every 30 days; client 2 restarted
// on 2022-03-01 and again on 2023-06-01; client 3 last bought 2023-01-01
// (historical: more than 365 days without buying).
struct EjecucionGuardada : ::testing::Test {
    Almacen a;
    void SetUp() override {
        // Twelve gaps of 30 days from 6 July 2023 add up to 360 days and end on 30 June 2024. That
        // last purchase is the latest in the store, so it sets the default cut of the tests below.
        a.compras(1, cartera_prueba::serie(Fecha(2023, 7, 6), std::vector<int>(12, 30)));
        // The gaps are 424, 457, 335 and 45 days. The first two exceed 365 and count as restarts;
        // the 335-day one does not, so the operational start stays at 1 June 2023.
        a.compras(2, {Fecha(2021, 1, 1), Fecha(2022, 3, 1), Fecha(2023, 6, 1), Fecha(2024, 5, 1), Fecha(2024, 6, 15)});
        // From 1 January 2023 to the cut there are 546 days, which makes this client historical.
        a.compras(3, {Fecha(2022, 12, 1), Fecha(2023, 1, 1)});
        // Started once the data is in place, so that what a run prints is captured for the length
        // of the test and does not clutter the test output.
        silencio.emplace();
    }
    // Ends the capture explicitly, before the fixture's members are destroyed.
    void TearDown() override { silencio.reset(); }
    std::optional<almacen_prueba::Captura> silencio;

    // Client 1 on RECUPERAR (principal) and ANTICIPAR, client 2 on CRECER,
    // client 3 (historical) on RECUPERAR.
    static std::shared_ptr<p::ResultadoPriorizar> tres_clientes(Fecha corte) {
        // Keeps the historical client in the engine output on purpose: the service, not the
        // engine, has to leave it out. Three clients and four opportunities go in, two clients and
        // three opportunities should be stored.
        return resultado({{1, "RECUPERAR"}, {2, "CRECER"}, {3, "RECUPERAR"}},
                         {{.cliente = std::int64_t{1}, .motor = "RECUPERAR", .producto = 1},
                          {std::int64_t{1}, "ANTICIPAR"},
                          {.cliente = std::int64_t{2}, .motor = "CRECER", .producto = 2},
                          {std::int64_t{3}, "RECUPERAR"}},
                         corte);
    }
    // Builds an engine with fixed output for the given cut. The optional hook runs while the
    // engine is active, which is where a test can observe the cut and the operating mode. The hook
    // is captured by value because the engine outlives this call.
    p::detalle::MotorPriorizar motor(std::function<void(Fecha)> durante = {}) {
        return [durante](std::int64_t, Fecha corte) -> std::shared_ptr<const p::ResultadoPriorizar> {
            if (durante) durante(corte);
            return tres_clientes(corte);
        };
    }
    std::int64_t contar(const std::string& sql) { return a.contar(sql); }
    // Adds up the rows of the three run tables over all runs, so an unchanged total before and
    // after an attempt means that it left nothing behind.
    std::int64_t filas_del_run() {
        return contar("SELECT COUNT(*) FROM ejecuciones_orbel") + contar("SELECT COUNT(*) FROM resultado_cliente") +
               contar("SELECT COUNT(*) FROM oportunidades");
    }
};

// Follows two consecutive runs. The first has no predecessor and no history; the second, with the
// same engine output, must point to the first as a run and for each opportunity.
TEST_F(EjecucionGuardada, StoresTheRunWithoutHistoricalClientsAndLinksTheNextOne) {
    std::optional<Fecha> corte_motores;
    bool modo_durante = false;
    // Without a cut the service chooses one. The hook copies out the cut and the mode, because the
    // mode is already restored by the time the call returns.
    const auto r1 = p::detalle::persistir_ejecucion_orbel(1, std::nullopt, motor([&](Fecha f) {
                                                              corte_motores = f;
                                                              modo_durante = core::motores::modo_operativo::activo();
                                                          }));
    EXPECT_EQ(corte_motores, Fecha(2024, 6, 30));  // the latest real sale
    EXPECT_TRUE(modo_durante);
    EXPECT_FALSE(core::motores::modo_operativo::activo());

    // Operational base: clients 1 and 2; client 2 from its later restart.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM motor_clientes_operativos WHERE empresa_id=1"), 2);
    // Both dates hold the later of the two restarts, since the operational history starts again
    // with each one.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM motor_clientes_operativos WHERE cliente_id_orbel=2 AND "
                     "fecha_inicio_operativa='2023-06-01' AND fecha_reactivacion='2023-06-01' AND "
                     "fecha_corte='2024-06-30'"),
              1);
    // No gap of client 1 reaches a restart, so both dates stay NULL and its whole history counts.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM motor_clientes_operativos WHERE cliente_id_orbel=1 AND "
                     "fecha_inicio_operativa IS NULL AND fecha_reactivacion IS NULL"),
              1);
    // The restart table keeps both events, unlike the base, which reflects the latest.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM reactivaciones_clientes WHERE cliente_id_orbel=2"), 2);

    const auto j = r1.a_json();
    // Compares the complete JSON, key order included. The analysed count still has 3 clients while
    // 2 are stored with priority, and the earlier check reports 4 opportunities against 3
    // afterwards; the difference is the one excluded historical client and its row.
    EXPECT_EQ(
        j.dump(),
        R"({"empresa_id":1,"ejecucion_id":)" + std::to_string(r1.ejecucion_id) +
            R"(,"ejecucion_anterior_id":null,"fecha_corte":"2024-06-30","clientes_analizados":3,)"
            R"("productos_analizados":2,"clientes_con_prioridad":2,"oportunidades_generadas":3,)"
            R"("historia_oportunidades_disponible":0,"validacion_previa":{"clientes_finales":3,"oportunidades":4,)"
            R"("prioridades_principales":3,"clientes_fk_correctos":true,"productos_fk_correctos":true},)"
            R"("validacion_post":{"resultado_cliente":2,"oportunidades":3,"prioridades_principales":2,)"
            R"("clientes_en_oportunidades":2,"claves_duplicadas":0},"version_priorizar":"PRIORIZAR_CONSOLIDADO_V1",)"
            R"("clientes_historicos_excluidos":1,"diagnostico_margen":{}})");
    // The run row holds the counts after the exclusion, not those of the engine output.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ejecuciones_orbel WHERE fecha_corte_datos='2024-06-30' AND "
                     "validacion_critica=1 AND clientes_con_prioridad=2 AND oportunidades_generadas=3 AND "
                     "version_motor='RECUPERAR_V1 | CRECER_V1 | PROTEGER_V1 | ANTICIPAR_V1 | PRIORIZAR_V1' AND "
                     "version_priorizar='PRIORIZAR_CONSOLIDADO_V1' AND ejecucion_anterior_id IS NULL"),
              1);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM oportunidades WHERE cliente_id_orbel=3"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM resultado_cliente WHERE cliente_id_orbel=3"), 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM oportunidades WHERE clave_oportunidad='1::RECUPERAR' AND "
                     "es_prioridad_principal=1 AND producto_id_orbel=1 AND oportunidad_anterior_id IS NULL"),
              1);

    // The next run points to this one and links every key to its first occurrence.
    const auto r2 = p::detalle::persistir_ejecucion_orbel(1, std::nullopt, motor());
    EXPECT_EQ(r2.ejecucion_anterior_id, r1.ejecucion_id);
    // The three keys stored by the first run are available; the excluded client contributes none.
    EXPECT_EQ(r2.historia_oportunidades_disponible, 3);
    // Joining through the stored link proves more than a non-null id: the linked row must belong
    // to the first run and carry the same key.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM oportunidades n JOIN oportunidades v ON v.oportunidad_id = "
                     "n.oportunidad_anterior_id WHERE n.ejecucion_id=" +
                     std::to_string(r2.ejecucion_id) + " AND v.ejecucion_id=" + std::to_string(r1.ejecucion_id) +
                     " AND v.clave_oportunidad = n.clave_oportunidad"),
              3);

    // A capture of its own takes just what the printing function writes, separately from the
    // fixture's.
    almacen_prueba::Captura captura;
    p::mostrar_resultado(r2);
    const std::string texto = captura.texto();
    EXPECT_NE(texto.find("Ejecución anterior ID: " + std::to_string(r1.ejecucion_id)), std::string::npos);
    EXPECT_NE(texto.find("  clientes_fk_correctos: True"), std::string::npos);
    EXPECT_NE(texto.find("PERSISTENCIA CORRECTA: True"), std::string::npos);
}

TEST_F(EjecucionGuardada, TheEngineViewIsReplacedOnlyWhenItDiffers) {
    // Every schema change bumps the schema cookie: with the engines' view as
    // declared a run changes no schema; with another view it is replaced once
    // (dropped and created) for the whole run.
    const auto version = [&] { return contar("PRAGMA schema_version"); };
    // Brings the schema up to date first, so that a pending change is not counted as one made by
    // the run.
    core::migrar_evolucion_comercial_v1::asegurar_esquema(a.con());
    const auto antes = version();
    p::detalle::persistir_ejecucion_orbel(1, std::nullopt, motor());
    EXPECT_EQ(version(), antes);
    a.con().exec("DROP VIEW ventas_motor");
    // Same name, different definition: the run has to compare what the view says, not merely
    // whether it exists.
    a.con().exec("CREATE VIEW ventas_motor AS SELECT * FROM ventas");
    // Read after the manual drop and create, so the difference below counts the run's own changes.
    const auto otra = version();
    p::detalle::persistir_ejecucion_orbel(1, std::nullopt, motor());
    // One drop plus one create gives 2; a replacement repeated within the run would give 4 or
    // more.
    EXPECT_EQ(version() - otra, 2);
}

// The time part is removed before the cut is used, so the engines, the operational base and the
// returned result agree on one plain date.
TEST_F(EjecucionGuardada, ACutWithATimeReachesTheEnginesAsItsDate) {
    std::optional<Fecha> corte_motores;
    const auto r = p::detalle::persistir_ejecucion_orbel(1, std::string("2024-06-20 10:00:00"),
                                                         motor([&](Fecha f) { corte_motores = f; }));
    EXPECT_EQ(corte_motores, Fecha(2024, 6, 20));
    EXPECT_EQ(contar("SELECT COUNT(*) FROM motor_clientes_operativos WHERE fecha_corte='2024-06-20'"), 2);
    EXPECT_EQ(r.fecha_corte, "2024-06-20");
}

// The base and the run are written in separate steps: a failure undoes the run rows but keeps the
// refreshed base. Each case breaks the engine output in its own way and is compared with the same
// total taken after one good run.
TEST_F(EjecucionGuardada, AFailedWriteLeavesNoRowOfTheRun) {
    const auto anterior = p::detalle::persistir_ejecucion_orbel(1, std::nullopt, motor());
    const auto antes = filas_del_run();
    // Emptied so that finding 2 clients later proves the failed attempt wrote the base, and not
    // the good run before it.
    a.con().exec("DELETE FROM motor_clientes_operativos");

    struct Caso {
        const char* nombre;
        // Alters the engine output after it is built and before the service receives it, as a
        // faulty engine would.
        std::function<void(p::ResultadoPriorizar&)> romper;
        std::string mensaje;
    };
    const std::vector<Caso> casos{
        // passes the checks before writing, fails the client count after writing
        {"fila de motor sin cliente",
         [](p::ResultadoPriorizar& r) {
             // client 3 (historical) is dropped before writing; client 2's engine row stays
             r.clientes = tabla_clientes({{1, "RECUPERAR"}, {3, "RECUPERAR"}});
             // Before writing there are 2 clients and 2 principals, so the checks pass. Removing
             // historical client 3 leaves 1 client row, but opportunities for clients 1 and 2, and
             // the count after the insert finds 2 clients where 1 is expected.
             r.base_motor_cliente = tabla_motores(
                 {{std::int64_t{1}, "RECUPERAR"}, {std::int64_t{2}, "CRECER"}, {std::int64_t{3}, "RECUPERAR"}});
         },
         "No todos los clientes finales tienen oportunidad persistida."},
        {"veredicto falso", [](p::ResultadoPriorizar& r) { r.validacion["validacion_critica_correcta"] = false; },
         "PRIORIZAR no pasó su validación crítica."},
        {"cliente sin columna", [](p::ResultadoPriorizar& r) { r.clientes.eliminar_columnas({"scores_por_motor"}); },
         ""},
    };
    for (const Caso& c : casos) {
        const auto msg = mensaje_de([&] {
            // The engine is a lambda that returns a fresh result on each call, so one case's
            // damage does not reach the next.
            p::detalle::persistir_ejecucion_orbel(1, std::nullopt, [&](std::int64_t, Fecha corte) {
                auto r = tres_clientes(corte);
                c.romper(*r);
                return std::shared_ptr<const p::ResultadoPriorizar>(r);
            });
        });
        // A case without a message asks only that some error is thrown, whatever its text.
        if (!c.mensaje.empty()) EXPECT_EQ(msg, c.mensaje) << c.nombre;
        else EXPECT_NE(msg, "(sin error)") << c.nombre;
        EXPECT_EQ(filas_del_run(), antes) << c.nombre;
        // The operational base of the attempt stays committed.
        EXPECT_EQ(contar("SELECT COUNT(*) FROM motor_clientes_operativos"), 2) << c.nombre;
        // Clears the base again so that the next case cannot pass on rows left by this one.
        a.con().exec("DELETE FROM motor_clientes_operativos");
    }
    // The next good run still follows the last stored one.
    EXPECT_EQ(p::detalle::persistir_ejecucion_orbel(1, std::nullopt, motor()).ejecucion_anterior_id,
              anterior.ejecucion_id);
}

// An exception inside an engine must still restore the operating mode and empty the CRECER cache,
// because both are process-wide state that would affect later calls.
TEST_F(EjecucionGuardada, EngineFailureRestoresTheModeAndClearsTheGrowMemo) {
    namespace modo = core::motores::modo_operativo;
    namespace crecer = core::motores::crecer;
    // Switches the mode off for the length of the test, so the final check knows which value has
    // to come back.
    const modo::GuardaModoOperativo apagado(false);
    // Leaves one entry in the cache before the run; without it, finding zero on entry would prove
    // nothing.
    crecer::ejecutar_crecer(1);
    ASSERT_EQ(crecer::entradas_cache_crecer(), 1u);
    // A value that the checks cannot accept, so the test fails if the engine is not called.
    std::size_t entradas_al_entrar = 99;
    const auto msg = mensaje_de([&] {
        p::detalle::persistir_ejecucion_orbel(1, std::nullopt,
                                              [&](std::int64_t, Fecha) -> std::shared_ptr<const p::ResultadoPriorizar> {
                                                  entradas_al_entrar = crecer::entradas_cache_crecer();
                                                  // Fills the cache again inside the run. The entry
                                                  // must be gone after the exception, which shows a
                                                  // second clearing besides the one made before the
                                                  // engines.
                                                  crecer::ejecutar_crecer(1);
                                                  throw pl::ErrorEjecucion("fallo del motor");
                                              });
    });
    EXPECT_EQ(msg, "fallo del motor");
    EXPECT_EQ(entradas_al_entrar, 0u);
    EXPECT_EQ(crecer::entradas_cache_crecer(), 0u);
    EXPECT_FALSE(modo::activo());
    EXPECT_EQ(filas_del_run(), 0);
    // The base was committed before the engine was called, so it survives the engine's failure.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM motor_clientes_operativos"), 2);
}

// A run without signals is a valid result: it stores its run row with zero counts and a passed
// validation. The margin diagnostic travels a separate way, published by the engine and collected
// by the service into the result.
TEST_F(EjecucionGuardada, MarginDiagnosticAndARunWithoutSignals) {
    const auto r = p::detalle::persistir_ejecucion_orbel(1, std::nullopt, [](std::int64_t, Fecha corte) {
        core::motores::proteger::DiagnosticoMargen d;
        d.estado = "NO_DISPONIBLE";
        d.mensaje = "Sin costo";
        // Published during the engine call, as a real engine would do it. The run with three
        // clients publishes nothing and reports an empty object.
        core::motores::proteger::publicar_margen(d);
        auto vacio = resultado({}, {}, corte);
        vacio->base_motor_cliente = vacio->base_motor_cliente.seleccionar({"cliente_id_orbel", "motor"});
        return std::shared_ptr<const p::ResultadoPriorizar>(vacio);
    });
    EXPECT_EQ(r.diagnostico_margen.dump(), R"({"estado":"NO_DISPONIBLE","mensaje":"Sin costo"})");
    EXPECT_EQ(r.clientes_con_prioridad, 0);
    EXPECT_EQ(r.oportunidades_generadas, 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ejecuciones_orbel WHERE clientes_con_prioridad=0 AND "
                     "oportunidades_generadas=0 AND validacion_critica=1"),
              1);
}

TEST_F(EjecucionGuardada, NoRealSaleAndNoCutIsRefusedLeavingTheBaseAsItWas) {
    // Cancels every sale. The leading blank checks that the status is trimmed before it is
    // compared, or these sales would still set a cut.
    a.con().exec("UPDATE ventas SET estado_documento=' ANULADA'");
    // Puts one client in the operational base beforehand, so a count of 1 afterwards shows that
    // the refused run neither emptied nor rebuilt it.
    a.estado_cartera(1, "ACTIVA_OPERATIVA");
    // Records whether the engine was reached; the missing cut has to stop the run before that.
    bool motores = false;
    const auto msg = mensaje_de([&] {
        p::detalle::persistir_ejecucion_orbel(1, std::nullopt, [&](std::int64_t, Fecha) {
            motores = true;
            return std::shared_ptr<const p::ResultadoPriorizar>(tres_clientes(Fecha(2024, 6, 30)));
        });
    });
    EXPECT_EQ(msg, "No existe una fecha de corte comercial válida.");
    EXPECT_FALSE(motores);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM motor_clientes_operativos"), 1);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM reactivaciones_clientes"), 0);
    EXPECT_EQ(filas_del_run(), 0);
    EXPECT_THROW(p::detalle::persistir_ejecucion_orbel(1, std::string(""), motor()), pl::ErrorValor);
    // The day-first form is not accepted as a cut and gives a value error, rather than falling
    // back to the latest sale.
    EXPECT_THROW(p::detalle::persistir_ejecucion_orbel(1, std::string("30/06/2024"), motor()), pl::ErrorValor);
}

}  // namespace

// ---------------------------------------------------------------- every engine

namespace {

// Seven clients of one segment over nine months; client 7 stopped buying in
// March, long past its cycle; client 8 bought every two weeks until mid-July.
struct EjecucionCompleta : ::testing::Test {
    historial_prueba::Historial h;
    void SetUp() override {
        for (int c = 1; c <= 8; ++c) h.cliente(c, "Cliente " + std::to_string(c), 1, "V1", "COCINAS");
        for (int p = 1; p <= 8; ++p) h.producto(p, "Producto " + std::to_string(p));
        // Clients 1 to 7 buy product p on day p of each month, so the latest sale is 4 September
        // 2024 and becomes the cut. Client 7 stops after 4 March and is 184 days without buying by
        // then, on a monthly rhythm.
        for (int c = 1; c <= 7; ++c)
            for (int m = 1; m <= 9; ++m)
                for (int p = 1; p <= 4; ++p)
                    if (c != 7 || m < 4)
                        h.linea("2024-0" + std::to_string(m) + "-0" + std::to_string(p), c, p, 10.0 * p);
        // Gives five clients a product whose value drops sharply, from 200 to 10 for client 2,
        // while client 1 has no purchase of it.
        for (int c = 2; c <= 6; ++c) {
            h.linea("2023-10-01", c, 8, 100.0 * c);
            h.linea("2024-06-20", c, 8, 10.0);
        }
        // Steps of 14 days from 1 January land exactly on 15 July after 14 steps, which makes 15
        // purchase dates. The cut is 51 days later, hence the delay of 51 - 14 = 37 checked below.
        for (Fecha f(2024, 1, 1); f <= Fecha(2024, 7, 15); f = f + 14) {
            h.linea(f, 8, 1, 50.0);
            h.linea(f, 8, 2, 30.0);
        }
        silencio.emplace();
    }
    void TearDown() override { silencio.reset(); }
    std::optional<almacen_prueba::Captura> silencio;
    std::int64_t contar(const std::string& sql) { return h.con().execAndGet(sql).getInt64(); }
};

}  // namespace

// Runs the public entry point with the real engines. Since their exact output may change, the
// checks compare the stored tables with the returned counts and with each other, and fix exact
// numbers only for the client whose rhythm is known.
TEST_F(EjecucionCompleta, StoresOneRunOfEveryEngine) {
    const auto r = p::persistir_ejecucion_orbel(1);
    const std::string id = std::to_string(r.ejecucion_id);
    EXPECT_EQ(r.fecha_corte, "2024-09-04");
    EXPECT_EQ(r.clientes_historicos_excluidos, 1);
    // Stops here on an empty run, where the comparisons that follow would hold trivially with
    // zeros on both sides.
    ASSERT_GT(r.clientes_con_prioridad, 0);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM resultado_cliente WHERE ejecucion_id=" + id), r.clientes_con_prioridad);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM oportunidades WHERE ejecucion_id=" + id), r.oportunidades_generadas);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM oportunidades WHERE ejecucion_id=" + id + " AND cliente_id_orbel=7"), 0);
    // One principal opportunity per client, of the client's chosen engine.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM resultado_cliente rc JOIN oportunidades o ON o.ejecucion_id=rc.ejecucion_id "
                     "AND o.cliente_id_orbel=rc.cliente_id_orbel AND o.es_prioridad_principal=1 AND "
                     "o.familia=rc.motor_prioridad WHERE rc.ejecucion_id=" +
                     id),
              r.clientes_con_prioridad);
    // The recovery context reaches the client rows: client 8 is 51 days without
    // buying on a 14-day cycle.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM resultado_cliente WHERE ejecucion_id=" + id +
                     " AND cliente_id_orbel=8 AND motor_prioridad='RECUPERAR' AND dias_sin_compra=51 AND "
                     "ciclo_habitual=14 AND dias_atraso=37 AND regularidad IS NOT NULL"),
              1);
    // Counts violations, so zero means that every client with a stored RECUPERAR opportunity also
    // received its recovery context.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM resultado_cliente rc JOIN oportunidades o ON o.ejecucion_id=rc.ejecucion_id "
                     "AND o.cliente_id_orbel=rc.cliente_id_orbel AND o.familia='RECUPERAR' WHERE rc.ejecucion_id=" +
                     id + " AND rc.dias_sin_compra IS NULL"),
              0);
    // Its figures at the cut come from the same RECUPERAR row: last purchase on
    // 15 July; its sale did not fall, so the engine measured no 90-day sale.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM resultado_cliente WHERE ejecucion_id=" + id +
                     " AND cliente_id_orbel=8 AND ultima_compra='2024-07-15' AND estado_cliente<>'' AND "
                     "venta_90d IS NULL AND variacion_venta_pct IS NULL"),
              1);
    // Every client with a RECUPERAR row has its last purchase and state; a
    // client without one keeps NULL.
    const std::string con_recuperar =
        "EXISTS (SELECT 1 FROM oportunidades o WHERE o.ejecucion_id=rc.ejecucion_id "
        "AND o.cliente_id_orbel=rc.cliente_id_orbel AND o.familia='RECUPERAR')";
    // The condition refers to the outer alias rc, so both this query and its negation below must
    // use that alias for the client table.
    EXPECT_EQ(contar("SELECT COUNT(*) FROM resultado_cliente rc WHERE rc.ejecucion_id=" + id + " AND " + con_recuperar +
                     " AND (ultima_compra IS NULL OR estado_cliente IS NULL)"),
              0);
    EXPECT_EQ(
        contar("SELECT COUNT(*) FROM resultado_cliente rc WHERE rc.ejecucion_id=" + id + " AND NOT " + con_recuperar +
               " AND (ultima_compra IS NOT NULL OR venta_90d IS NOT NULL OR "
               "estado_cliente IS NOT NULL OR venta_habitual IS NOT NULL)"),
        0);
    EXPECT_FALSE(core::motores::modo_operativo::activo());
    EXPECT_EQ(core::motores::crecer::entradas_cache_crecer(), 0u);

    // Same data and same cut, so the engines should yield the same keys again and each one must
    // find its earlier occurrence.
    const auto siguiente = p::persistir_ejecucion_orbel(1);
    EXPECT_EQ(siguiente.ejecucion_anterior_id, r.ejecucion_id);
    // Equal because a run holds a key once: the first run's opportunities and the history's keys
    // are the same set.
    EXPECT_EQ(siguiente.historia_oportunidades_disponible, r.oportunidades_generadas);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM oportunidades WHERE ejecucion_id=" + std::to_string(siguiente.ejecucion_id) +
                     " AND oportunidad_anterior_id IS NULL"),
              0);
}

// The engines run on the lines read in the same pass as the operational base:
// one read of the history for the run, and the very context a read of the
// store after the base was written gives (lines of `ventas_motor`, masters
// with the base's portfolio states).
TEST_F(EjecucionCompleta, TheEnginesRunOnTheContextReadWithTheBase) {
    using core::motores::ContextoAnalisis;
    // Serialises the three tables and the store path into one text, so two contexts can be
    // compared completely, including row order.
    const auto texto = [](const ContextoAnalisis& c) {
        return pl::tabla_a_json_split(c.lineas()) + pl::tabla_a_json_split(c.clientes()) +
               pl::tabla_a_json_split(c.productos()) + c.ruta_bd().string();
    };
    p::detalle::MotorPriorizar motor = p::detalle::motor_consolidado();
    // Keeps the original function before the member is replaced; the wrapper calls this copy,
    // since calling the member would call itself.
    const auto consolidado = motor.por_contexto;
    int corridas = 0;
    std::string recibido, leido;
    // Starts at 1 so that the final check for zero fails if the wrapper is not reached.
    std::size_t lineas = 0, historico = 1;
    motor.por_contexto = [&](const ContextoAnalisis& ctx) {
        ++corridas;
        recibido = texto(ctx);
        lineas = ctx.lineas().filas();
        historico = ctx.lineas().enteros("cliente_id_orbel").igual(std::int64_t{7}).contar();
        // Loads the context again from the store while the run is in progress, with the base
        // already written. This is the second read that the counter below allows for.
        leido = texto(*ContextoAnalisis::cargar(ctx.empresa_id(), ctx.fecha_corte()));
        // Hands the received context on unchanged, so the run finishes with real output and not
        // just with the comparison.
        return consolidado(ctx);
    };
    // The counter is shared by the whole process, so the test measures a difference and not an
    // absolute value.
    const auto antes = ContextoAnalisis::lecturas_historial();
    const auto r = p::detalle::persistir_ejecucion_orbel(1, std::nullopt, motor);
    EXPECT_EQ(corridas, 1);
    EXPECT_EQ(ContextoAnalisis::lecturas_historial(), antes + 2);  // the run's read and the check's
    // Guards the comparison that follows: two empty contexts would also be equal.
    EXPECT_GT(lineas, 0u);
    EXPECT_EQ(recibido, leido);
    EXPECT_GT(r.clientes_con_prioridad, 0);
    EXPECT_EQ(historico, 0u);  // the historical client's lines are not the engines'
}

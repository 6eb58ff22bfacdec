/*
 * Checks the comparison of client priorities between two runs: how each client is classified and
 * explained, which pair of runs is accepted, and what stops the work. The main entry takes the
 * current run first and the previous one second, both optional, and no connection, so a test
 * builds its Almacen before calling it. The result carries the joined table, two summaries and
 * validation counts, which have to agree with one another. The last two tests cover a repeated
 * client and a missing database.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/servicios/evolucion/comparar_clientes_orbel.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/ejecuciones_prueba.hpp"

namespace cc = core::comparar_clientes_orbel;
namespace pf = core::plataforma;
using pruebas::ejecuciones::Almacen;
using pruebas::ejecuciones::Prioridad;
using pruebas::seguimiento::error_de;

namespace {

// The value of `columna` for client `cliente` in the comparison.
pf::Valor celda(const pf::Tabla& t, std::int64_t cliente, const std::string& columna) {
    // Looks the client up by id, so the checks do not depend on row order. A client that is not in
    // the table yields a default-built Valor instead of an error.
    const auto ids = t.enteros("cliente_id_orbel");
    for (std::size_t i = 0; i < t.filas(); ++i)
        if (ids[i] == cliente) return t.columna(columna).valor(i);
    return pf::Valor{};
}
std::string texto(const pf::Tabla& t, std::int64_t cliente, const std::string& columna) {
    return pf::texto_valor(celda(t, cliente, columna));
}

}  // namespace

TEST(CompararClientesOrbel, EstadosYMotivosPorCliente) {
    Almacen a;
    const auto e1 = a.corrida("2024-05-31");
    const auto e2 = a.corrida("2024-06-30", e1);
    // An empty antes or ahora means the client gets no priority row in that run, which is how new
    // and vanished priorities are produced.
    struct Caso {
        std::int64_t cliente;
        std::optional<Prioridad> antes, ahora;
        const char* estado;
        const char* motivo;
    };
    // Level and score can each be left out, to reach the branches where one side has nothing to
    // compare.
    auto p = [](std::optional<std::int64_t> orden, std::optional<double> score, const char* motor = "RECUPERAR") {
        Prioridad x;
        x.orden = orden;
        x.score = score;
        x.motor = std::string(motor);
        return x;
    };
    // The level decides first, and a lower number is worse: client 12 goes from 3 to 1 and worsens
    // although its score drops from 80 to 20. With equal levels, or one missing as for client 20,
    // the score decides, and a rise is worse. A difference below the tolerance, such as 0.005,
    // leaves the client stable, and a changed motor then alters only the reason. Without a score
    // on both sides the client is stable too.
    const Caso casos[] = {
        {10, std::nullopt, p(1, 50), "NUEVA PRIORIDAD",
         "El cliente no tenía prioridad Orbel en la ejecución anterior y ahora sí."},
        {11, p(1, 50), std::nullopt, "YA NO APARECE COMO PRIORIDAD",
         "El cliente tenía prioridad Orbel en la ejecución anterior y ya no aparece en la actual. No se asume "
         "automáticamente que esté resuelto."},
        {12, p(3, 80), p(1, 20), "EMPEORO", "La prioridad comercial empeoró: pasó de nivel 3 a nivel 1."},
        {13, p(1, 20), p(3, 80), "MEJORO", "La prioridad comercial mejoró: pasó de nivel 1 a nivel 3."},
        {14, p(2, 40), p(2, 45), "EMPEORO", "El Score Orbel cambió de 40.00 a 45.00 (+5.00)."},
        {15, p(2, 45), p(2, 40), "MEJORO", "El Score Orbel cambió de 45.00 a 40.00 (-5.00)."},
        {16, p(2, 50), p(2, 50.005, "CRECER"), "CONTINUA ESTABLE",
         "Mantiene el mismo nivel de prioridad, aunque cambió el tipo de señal principal."},
        {17, p(2, 50), p(2, 50.005), "CONTINUA ESTABLE",
         "Mantiene la misma prioridad comercial y el Score no cambió de forma relevante."},
        // The tolerance works on the double difference: 50.01 - 50 is just under 0.01, 1.01 - 1 just over.
        {18, p(2, 50), p(2, 50.01), "CONTINUA ESTABLE",
         "Mantiene la misma prioridad comercial y el Score no cambió de forma relevante."},
        {19, p(2, 1), p(2, 1.01), "EMPEORO", "El Score Orbel cambió de 1.00 a 1.01 (+0.01)."},
        {20, p(std::nullopt, 40), p(2, 45.2), "EMPEORO", "El Score Orbel cambió de 40.00 a 45.20 (+5.20)."},
        {21, p(2, std::nullopt), p(2, 45), "CONTINUA ESTABLE",
         "El cliente continúa como prioridad, pero no existe Score comparable en ambas ejecuciones."},
    };
    for (const auto& c : casos) {
        a.cliente(c.cliente, "CLIENTE " + std::to_string(c.cliente));
        if (c.antes) {
            // Works on a copy because the cases are const and the client id is filled in only
            // here.
            auto x = *c.antes;
            x.cliente = c.cliente;
            x.ranking = c.cliente;
            a.prioridad(e1, x);
        }
        if (c.ahora) {
            auto x = *c.ahora;
            x.cliente = c.cliente;
            x.ranking = c.cliente + 4;  // rankings move; they never decide
            a.prioridad(e2, x);
        }
    }
    const auto r = cc::ejecutar_comparacion_clientes(e2, e1);
    const auto& t = r.comparacion;
    // One row per client found in either run, so the two one-sided clients are included.
    ASSERT_EQ(t.filas(), std::size(casos));
    ASSERT_EQ(t.columnas(), 62u);
    // The checked positions fix the layout: the previous run's columns with the shared client id
    // among them, the current run's from 27, and the derived ones from 53 to 61. Adding or moving
    // a column breaks these checks.
    EXPECT_EQ(t.nombre(0), "anterior_resultado_id");
    EXPECT_EQ(t.nombre(2), "cliente_id_orbel");
    EXPECT_EQ(t.nombre(27), "actual_resultado_id");
    EXPECT_EQ(t.nombre(53), "existe_anterior");
    EXPECT_EQ(t.nombre(61), "motivo_cambio_cliente");
    for (const auto& c : casos) {
        EXPECT_EQ(texto(t, c.cliente, "estado_cambio_cliente"), c.estado) << c.cliente;
        EXPECT_EQ(texto(t, c.cliente, "motivo_cambio_cliente"), c.motivo) << c.cliente;
    }
    // A client present on one side only has no difference; the delta is null, not zero or the
    // whole score.
    EXPECT_TRUE(pf::es_nulo(celda(t, 10, "delta_score")));
    EXPECT_EQ(texto(t, 10, "existe_anterior"), "False");
    // Deltas are current minus previous, here 16 - 12, and are held as reals, hence "4.0".
    EXPECT_EQ(texto(t, 12, "delta_ranking"), "4.0");
    EXPECT_EQ(texto(t, 16, "cambio_motor_prioridad"), "True");
    EXPECT_EQ(texto(t, 11, "cambio_motor_prioridad"), "True");  // one side only: a non-empty text differs from ""
    EXPECT_EQ(texto(t, 17, "cambio_clase_prioridad"), "False");

    // Summary by state in the fixed order; validation counts.
    const auto& re = r.resumen_estados;
    ASSERT_EQ(re.filas(), 5u);
    EXPECT_EQ(re.textos("estado_cambio_cliente")[0], "NUEVA PRIORIDAD");
    EXPECT_EQ(re.textos("estado_cambio_cliente")[1], "EMPEORO");
    EXPECT_EQ(re.textos("estado_cambio_cliente")[4], "YA NO APARECE COMO PRIORIDAD");
    // The four are clients 12, 14, 19 and 20.
    EXPECT_EQ(re.enteros("clientes")[1], 4);
    EXPECT_FALSE(re.reales("delta_score_mediana").valido(0));  // no delta for new priorities
    EXPECT_EQ(r.validacion.union_clientes, 12);
    // Of the 12 clients, one is new and one is gone, which leaves 10 present in both runs.
    EXPECT_EQ(r.validacion.continuos, 10);
    EXPECT_EQ(r.validacion.empeoraron, 4);
    EXPECT_EQ(r.validacion.estables, 4);
    EXPECT_TRUE(r.validacion.todas_clasificadas);
    EXPECT_EQ(r.resumen_transiciones.nombres(),
              (std::vector<std::string>{"anterior_motor_prioridad", "actual_motor_prioridad", "estado_cambio_cliente",
                                        "clientes"}));
    // Groups are formed by previous motor, current motor and state. The four worsened clients all
    // stay in RECUPERAR and form one group, while the stable ones split into 3 and 1 because
    // client 16 moves to CRECER.
    EXPECT_EQ(r.resumen_transiciones.enteros("clientes")[0], 4);  // largest group first
}

TEST(CompararClientesOrbel, EleccionDeEjecucionesYSusErrores) {
    Almacen a;
    const auto e1 = a.corrida("2024-05-31");
    const auto e2 = a.corrida("2024-06-30", e1);
    const auto otra = a.corrida("2024-06-30", std::nullopt, 0, 2);
    const auto e4 = a.corrida("2024-07-31", e2);
    // Created last and without a previous run, so the call without arguments below picks it and
    // has nothing to compare with.
    const auto sin_anterior = a.corrida("2024-08-31");

    EXPECT_EQ(error_de([] { cc::ejecutar_comparacion_clientes(); }),
              "La ejecución actual no tiene una ejecución anterior.");  // the latest run has none
    EXPECT_EQ(error_de([&] { cc::ejecutar_comparacion_clientes(e1, e2); }),
              "La ejecución anterior debe ser previa a la actual.");
    // The previous run must be strictly earlier, so a run cannot be compared with itself.
    EXPECT_EQ(error_de([&] { cc::ejecutar_comparacion_clientes(e2, e2); }),
              "La ejecución anterior debe ser previa a la actual.");
    // The other company's run is dated before e4, so the order rule is met and the company rule is
    // the one that answers.
    EXPECT_EQ(error_de([&] { cc::ejecutar_comparacion_clientes(e4, otra); }),
              "Las ejecuciones pertenecen a empresas diferentes.");
    EXPECT_EQ(error_de([&] { cc::ejecutar_comparacion_clientes(999, e1); }), "No se encontró la ejecución solicitada.");
    EXPECT_EQ(error_de([&] { cc::ejecutar_comparacion_clientes(e4, 999); }), "No se encontró la ejecución solicitada.");
    // The recorded previous run is taken when none is given; two runs without clients compare clean.
    const auto r = cc::ejecutar_comparacion_clientes(e4);
    // The run recorded for e4 is e2, although another company's run was created between them.
    EXPECT_EQ(pf::texto_valor(r.ejecucion_anterior["ejecucion_id"]), std::to_string(e2));
    EXPECT_EQ(r.comparacion.filas(), 0u);
    EXPECT_EQ(r.resumen_estados.filas(), 0u);
    // With no clients this table has no columns at all, so code reading it must not ask for one by
    // name before checking.
    EXPECT_EQ(r.resumen_transiciones.columnas(), 0u);
    EXPECT_TRUE(r.validacion.todas_clasificadas);
    (void)sin_anterior;
}

// A client may appear only once on each side. A repeated id would match several rows in the join
// and duplicate clients in the result, so the comparison throws instead.
TEST(CompararClientesOrbel, ClienteRepetidoDetieneLaUnion) {
    pf::Tabla a;
    a.agregar_columna("cliente_id_orbel", pf::Columna(std::vector<std::int64_t>{1, 1}));
    pf::Tabla b;
    b.agregar_columna("cliente_id_orbel", pf::Columna(std::vector<std::int64_t>{1}));
    EXPECT_THROW(cc::comparar_clientes(a, b), pf::ErrorValor);
}

TEST(CompararClientesOrbel, SinBaseNoLaCreaYLoDice) {
    // The new folder has to be set before DB_PATH is read, so that the path points inside it.
    pruebas::nueva_carpeta_aplicacion("sin_base");
    const auto ruta = core::database::DB_PATH();
    try {
        cc::ejecutar_comparacion_clientes(2, 1);
        // FAIL returns from the test without throwing, so the catch below cannot hide it. An
        // exception of another type escapes the catch and also fails the test.
        FAIL() << "sin error";
    } catch (const pf::ErrorArchivoNoEncontrado& e) {
        EXPECT_NE(std::string(e.what()).find("No existe base de datos: "), std::string::npos);
    }
    // Opening a SQLite path normally creates the file, so a failed comparison must also leave no
    // empty database behind.
    EXPECT_FALSE(std::filesystem::exists(ruta));
}

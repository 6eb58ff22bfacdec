/*
 * Gives agenda tests a store and a replaceable engine they can fill row by row. SetUp fixes the
 * day, installs the engine and creates the run, and prioridad then hangs a client result and an
 * opportunity on that run, returning the id that seguimiento needs. When the code under test asks
 * for the RECUPERAR table, motor_recuperar builds it from whatever the test has put in recuperar
 * by then. The day and the engine live outside the fixture, so TearDown has to undo them.
 */
#pragma once
// A commercial store with one engine run written straight into its tables
// (run, client results, opportunities, follow-up rows), a fixed "today" and a
// stand-in RECUPERAR engine whose runs are counted.
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "soporte/reloj.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/servicios/agenda/agenda_comercial_orbel.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace pruebas::agenda {

namespace aco = core::servicios::agenda_comercial_orbel;
namespace lr = core::servicios::lectura_registros;
using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::Tabla;
using core::plataforma::Valor;
using Campos = std::vector<std::pair<std::string, Valor>>;

// One client of the stand-in RECUPERAR engine's table.
struct ClienteRecuperar {
    // Tests fill this by position, so the field order matters: {4, 900, 60, true, 50} is client 4,
    // 900 days without buying against a cycle of 60.
    std::int64_t cliente;
    double dias_sin_compra;
    double ciclo;
    bool alerta_ciclo;
    double brecha;
};

// GoogleTest builds a new object for each test, so the store, the counter and the client list
// start afresh.
struct AgendaAlmacen : ::testing::Test {
    seguimiento::Almacen a;
    std::int64_t run = 0;
    int motor = 0;
    bool motor_falla = false;
    std::vector<ClienteRecuperar> recuperar;

    void SetUp() override {
        pruebas::fijar_hoy(Fecha(2025, 3, 10));
        // Contexts kept from an earlier test could otherwise answer in place of this test's
        // engine.
        aco::detalle::olvidar_contextos_recuperar();
        // The lambda holds this fixture's address, so it must be replaced before the fixture is
        // destroyed; TearDown does that with an empty function.
        aco::detalle::fijar_motor_recuperar([this](std::int64_t) { return motor_recuperar(); });
        run = a.ejecucion("2025-03-09");
    }
    void TearDown() override {
        pruebas::fijar_hoy(std::nullopt);
        aco::detalle::fijar_motor_recuperar({});
        aco::detalle::olvidar_contextos_recuperar();
    }

    Tabla motor_recuperar() {
        // Counted before the failure check, so a run that throws is counted as well.
        ++motor;
        if (motor_falla) throw core::plataforma::ErrorValor("No existe una fecha de corte válida.");
        // One vector per column, filled in the same pass, so position i is the same client in all
        // five. With no clients the table still has its columns and zero rows.
        std::vector<std::int64_t> id;
        std::vector<double> dias, ciclo, brecha;
        std::vector<bool> alerta;
        for (const auto& c : recuperar) {
            id.push_back(c.cliente);
            dias.push_back(c.dias_sin_compra);
            ciclo.push_back(c.ciclo);
            alerta.push_back(c.alerta_ciclo);
            brecha.push_back(c.brecha);
        }
        Tabla t;
        t.agregar_columna("cliente_id_orbel", Columna(id));
        t.agregar_columna("dias_sin_compra", Columna(dias));
        t.agregar_columna("ciclo_habitual", Columna(ciclo));
        t.agregar_columna("alerta_ciclo", Columna(alerta));
        t.agregar_columna("brecha_facturacion", Columna(brecha));
        return t;
    }

    // A client of the company; an existing one is kept.
    void cliente(std::int64_t id, const std::string& nombre = "") {
        SQLite::Statement s(
            a.con, "INSERT OR IGNORE INTO clientes (cliente_id_orbel, empresa_id, razon_social) VALUES (?, 1, ?)");
        s.bind(1, static_cast<int64_t>(id));
        // SQLiteCpp copies bound text, so this temporary string may vanish before the insert runs.
        s.bind(2, nombre.empty() ? "CLIENTE " + std::to_string(id) : nombre);
        s.exec();
    }

    // A client row of the run with its leading engine, and that engine's opportunity.
    std::int64_t prioridad(std::int64_t cliente_id, const std::string& motor_prioridad, std::int64_t ranking,
                           const Campos& extra = {}, const std::string& detector = "CICLO") {
        cliente(cliente_id);
        Campos campos{{"ejecucion_id", Valor{run}},
                      {"cliente_id_orbel", Valor{cliente_id}},
                      {"motor_prioridad", Valor{motor_prioridad}},
                      {"ranking_prioridad_comercial", Valor{ranking}}};
        campos.insert(campos.end(), extra.begin(), extra.end());
        std::string cols, marcas;
        // Column names go into the SQL text and must exist in the table, while values are bound.
        // One extra field gives five names and five marks.
        for (const auto& [c, v] : campos) {
            cols += (cols.empty() ? "" : ", ") + c;
            marcas += marcas.empty() ? "?" : ", ?";
        }
        SQLite::Statement s(a.con, "INSERT INTO resultado_cliente (" + cols + ") VALUES (" + marcas + ")");
        // SQLite numbers its parameters from 1, hence i + 1, in the same order as the names.
        for (std::size_t i = 0; i < campos.size(); ++i) lr::enlazar(s, static_cast<int>(i + 1), campos[i].second);
        s.exec();
        // The opportunity's family repeats the leading engine, so both rows agree.
        return a.oportunidad(
            {.ejecucion = run, .cliente = cliente_id, .familia = motor_prioridad, .detector = detector});
    }

    void seguimiento(std::int64_t oportunidad_id, const std::string& estado,
                     const std::optional<std::string>& proxima = {}, const std::string& fecha = "2025-03-05 09:00:00") {
        SQLite::Statement s(a.con,
                            "INSERT INTO seguimiento (oportunidad_id, estado, fecha, fecha_proxima_gestion, "
                            "resultado_gestion) VALUES (?, ?, ?, ?, 'Llamada')");
        s.bind(1, static_cast<int64_t>(oportunidad_id));
        s.bind(2, estado);
        s.bind(3, fecha);
        // Binding with an index alone stores NULL, meaning no next date.
        proxima ? s.bind(4, *proxima) : s.bind(4);
        s.exec();
    }
};

// The texts of one column of a table, missing as "∅".
inline std::vector<std::string> textos(const Tabla& t, const std::string& columna) {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < t.filas(); ++i) {
        const Valor v = t.columna(columna).valor(i);
        // Nulls are caught before the conversion, which keeps a missing cell distinct from an
        // empty text.
        r.push_back(core::plataforma::es_nulo(v) ? "∅" : core::plataforma::texto_valor(v));
    }
    return r;
}

}  // namespace pruebas::agenda

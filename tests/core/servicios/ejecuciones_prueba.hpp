/*
 * Writes engine runs and their prioritised clients with SQL, so a test can set up any sequence of
 * runs without running the engine. Creating a run returns its id, which is then given to the
 * client rows that belong to it, or to a later run as its previous one. Both kinds of row go
 * through the connection of the follow-up store this one extends.
 */
#pragma once
// Stored engine runs written straight into a temporary store: run rows with
// their previous run and prioritised-client rows with the priority columns.
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/servicios/seguimiento_prueba.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace pruebas::ejecuciones {

// The defaults describe a client ranked first for recovery, so a test sets just the fields it is
// about. Optional fields can be emptied to describe a row with that value absent.
struct Prioridad {
    std::int64_t cliente = 1;
    std::optional<std::int64_t> ranking = 1;
    std::optional<std::int64_t> orden = 1;
    std::optional<double> score = 50.0;
    std::optional<std::string> motor = std::string("RECUPERAR");
    std::optional<std::string> clase = std::string("RECUPERAR CLIENTE");
    // Empty by default, and it decides two columns: the amount itself and the flag that says
    // whether there is one.
    std::optional<double> referencia;
    std::optional<std::int64_t> numero_motores = 1;
    std::optional<std::string> senal = std::string("CICLO VENCIDO");
    std::optional<std::int64_t> producto;
    std::int64_t combinada = 0;
    std::int64_t alto_impacto = 0;
};

struct Almacen : seguimiento::Almacen {
    // A run of company `empresa` with its previous run and its count of prioritised clients.
    std::int64_t corrida(const std::string& corte, std::optional<std::int64_t> anterior = std::nullopt,
                         std::int64_t con_prioridad = 0, std::int64_t empresa = 1) {
        // Company 1 is taken to exist already; any other is created when its first run is added.
        // `OR IGNORE` lets later runs of the same company pass without a duplicate-key error.
        if (empresa != 1) {
            SQLite::Statement e(con, "INSERT OR IGNORE INTO empresas (empresa_id, nombre) VALUES (?, 'OTRA')");
            e.bind(1, static_cast<int64_t>(empresa));
            e.exec();
        }
        SQLite::Statement s(con,
                            "INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos, ejecucion_anterior_id, "
                            "clientes_con_prioridad) VALUES (?, ?, ?, ?)");
        s.bind(1, static_cast<int64_t>(empresa));
        s.bind(2, corte);
        // A first run has no predecessor and stores NULL, not 0, which would look like the id of a
        // run.
        anterior ? s.bind(3, static_cast<int64_t>(*anterior)) : s.bind(3);
        // Stored as given and not counted from the rows `prioridad` adds, so a test that needs
        // both to agree must keep them in step.
        s.bind(4, static_cast<int64_t>(con_prioridad));
        s.exec();
        return con.getLastInsertRowid();
    }
    // `ejecucion` is an id returned by `corrida`. The level is fixed at 'ALTA' in the SQL, so it
    // cannot be varied through `Prioridad`.
    void prioridad(std::int64_t ejecucion, const Prioridad& p) {
        SQLite::Statement s(
            con,
            "INSERT INTO resultado_cliente (ejecucion_id, cliente_id_orbel, ranking_prioridad_comercial, "
            "orden_prioridad, score_orbel, motor_prioridad, clase_prioridad, "
            "referencia_economica_principal, numero_motores, senal_prioridad, producto_principal_id, "
            "accion_combinada_proteger_anticipar, es_alto_impacto, referencia_economica_disponible, "
            "nivel_prioridad) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,'ALTA')");
        s.bind(1, static_cast<int64_t>(ejecucion));
        s.bind(2, static_cast<int64_t>(p.cliente));
        core::sqlite_context::enlazar(s, 3, p.ranking);
        core::sqlite_context::enlazar(s, 4, p.orden);
        core::sqlite_context::enlazar(s, 5, p.score);
        core::sqlite_context::enlazar(s, 6, p.motor);
        core::sqlite_context::enlazar(s, 7, p.clase);
        core::sqlite_context::enlazar(s, 8, p.referencia);
        core::sqlite_context::enlazar(s, 9, p.numero_motores);
        core::sqlite_context::enlazar(s, 10, p.senal);
        core::sqlite_context::enlazar(s, 11, p.producto);
        s.bind(12, static_cast<int64_t>(p.combinada));
        s.bind(13, static_cast<int64_t>(p.alto_impacto));
        // The flag follows from the presence of a reference, not its size: a reference of 0.0
        // stores 1, and an empty one stores 0.
        s.bind(14, p.referencia ? 1 : 0);
        s.exec();
    }
};

}  // namespace pruebas::ejecuciones

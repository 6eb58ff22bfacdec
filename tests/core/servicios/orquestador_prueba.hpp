#pragma once
// A commercial store for the post-import analysis tests: loads, sale lines,
// engine runs and opportunities, and a stand-in for the engines' run
// persistence that stores the run the test describes (or fails).
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace orquestador_prueba {

using Linea = pruebas::seguimiento::Linea;

// One opportunity of a stored run.
struct OpEjecucion {
    std::int64_t cliente = 1;
    std::string familia = "RECUPERAR";
    std::string detector = "CICLO";
    std::optional<std::int64_t> producto;
    std::optional<double> referencia;  // importe_referencia
};

struct Almacen : pruebas::seguimiento::Almacen {
    Almacen() {
        for (std::int64_t c = 2; c <= 12; ++c) cliente(c, "CLIENTE " + std::to_string(c));
        producto(2, "PRODUCTO DOS");
        producto(3, "PRODUCTO TRES");
    }

    // A new committed load; the lines added next belong to it.
    std::int64_t nueva_carga(const std::string& nombre) {
        carga_id = carga(nombre, "COMPLETADA", "2024-06-01 00:00:00");
        return carga_id;
    }

    // A run at `corte` with its opportunities, as the run persistence stores one.
    std::int64_t ejecucion_con(const std::string& corte, const std::vector<OpEjecucion>& ops) {
        const std::int64_t id = ejecucion(corte);
        for (const OpEjecucion& o : ops)
            oportunidad({.ejecucion = id,
                         .cliente = o.cliente,
                         .producto = o.producto,
                         .familia = o.familia,
                         .detector = o.detector});
        return id;
    }

    std::string texto(const std::string& sql) {
        SQLite::Statement s(con, sql);
        if (!s.executeStep() || s.getColumn(0).isNull()) return "<null>";
        return s.getColumn(0).getString();
    }
};

// Stores, at each call, the next run of `ejecuciones` (cut: the one asked
// for, else the text given), on a connection of its own; `fallar` raises
// instead, as the engines do for a company without real sales.
struct PersistenciaSimulada {
    std::vector<std::vector<OpEjecucion>> ejecuciones;
    std::optional<std::string> corte_fijo;
    nlohmann::ordered_json diagnostico = nlohmann::ordered_json::object();
    int llamadas = 0;
    std::vector<std::optional<std::string>> cortes_pedidos;

    core::persistir_ejecucion_orbel::ResumenPersistencia operator()(std::int64_t empresa_id,
                                                                    std::optional<std::string> corte) {
        cortes_pedidos.push_back(corte);
        const std::size_t i = static_cast<std::size_t>(llamadas++);
        if (!corte) throw core::plataforma::ErrorValor("No existe una fecha de corte comercial válida.");
        SQLite::Database con = core::database::conectar();
        SQLite::Statement s(con, "INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (?, ?)");
        const std::string fecha = corte_fijo.value_or(*corte);
        s.bind(1, static_cast<int64_t>(empresa_id));
        s.bind(2, fecha + " 00:00:00");
        s.exec();
        const std::int64_t id = con.getLastInsertRowid();
        for (const OpEjecucion& o : i < ejecuciones.size() ? ejecuciones[i] : std::vector<OpEjecucion>{}) {
            SQLite::Statement op(
                con,
                "INSERT INTO oportunidades (ejecucion_id, cliente_id_orbel, producto_id_orbel, familia, "
                "detector, clave_oportunidad, importe_referencia) VALUES (?, ?, ?, ?, ?, ?, ?)");
            op.bind(1, static_cast<int64_t>(id));
            op.bind(2, static_cast<int64_t>(o.cliente));
            o.producto ? op.bind(3, static_cast<int64_t>(*o.producto)) : op.bind(3);
            op.bind(4, o.familia);
            op.bind(5, o.detector);
            op.bind(6, std::to_string(o.cliente) + "::" + o.familia);
            o.referencia ? op.bind(7, *o.referencia) : op.bind(7);
            op.exec();
        }
        core::persistir_ejecucion_orbel::ResumenPersistencia r;
        r.empresa_id = empresa_id;
        r.ejecucion_id = id;
        r.fecha_corte = fecha;
        r.diagnostico_margen = diagnostico;
        return r;
    }
};

}  // namespace orquestador_prueba

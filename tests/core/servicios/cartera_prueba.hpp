/*
 * Fills a test store by inserting rows directly with SQL, so a test sets the columns it cares
 * about without importing a file. Inserting a sale, a run or an opportunity returns the new row's
 * id, and a run's id is what an opportunity is then attached to. Sales and runs are fixed to
 * company 1, and sales also to load 1. Dates worked out from a list of gaps can be passed on to
 * become one sale each.
 */
#pragma once
// A store for the sales-classification, portfolio and restart tests: company
// 1 with one load, clients and products on demand, sale lines with any
// amounts and document state, runs and opportunities.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/motores/comun/historial_prueba.hpp"
#include "core/plataforma/fechas.hpp"

namespace cartera_prueba {

using core::plataforma::Fecha;

// Remains an aggregate so that a caller can name just the fields it changes, as `compras` does.
// Designated initialisers must follow the declaration order, so moving a field can stop callers
// from compiling.
struct Linea {
    std::string fecha = "2024-01-10";
    std::int64_t cliente = 1;
    std::int64_t producto = 1;
    double cantidad = 1;
    std::optional<double> venta_neta = 100.0;
    std::optional<double> costo_total = 50.0;
    std::optional<std::string> estado_documento;
    std::string tratamiento = "VENTA";
};

class Almacen : public historial_prueba::Historial {
public:
    // A default `Linea` refers to client 1 and product 1, so both are created before a test adds
    // its first sale.
    Almacen() {
        cliente(1, "Uno");
        cliente(2, "Dos");
        cliente(3, "Tres");
        producto(1, "P1");
        producto(2, "P2");
    }

    std::int64_t venta(const Linea& l) {
        SQLite::Statement st(con(),
                             "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, "
                             "cliente_id_orbel, producto_id_orbel, cantidad, venta_neta, costo_total, "
                             "estado_documento) VALUES (1, 1, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, l.fecha);
        st.bind(2, l.tratamiento);
        st.bind(3, l.cliente);
        st.bind(4, l.producto);
        st.bind(5, l.cantidad);
        // An absent amount is bound as NULL, which keeps "unknown" apart from a stored 0. The cost
        // and the document state follow the same rule.
        if (l.venta_neta) st.bind(6, *l.venta_neta);
        else st.bind(6);
        if (l.costo_total) st.bind(7, *l.costo_total);
        else st.bind(7);
        if (l.estado_documento) st.bind(8, *l.estado_documento);
        else st.bind(8);
        st.exec();
        return con().getLastInsertRowid();
    }

    // One real purchase of the client on each date.
    void compras(std::int64_t cliente, const std::vector<Fecha>& fechas, std::int64_t producto = 1) {
        for (Fecha f : fechas)
            venta({.fecha = core::plataforma::texto_iso(f), .cliente = cliente, .producto = producto});
    }

    std::int64_t ejecucion(const std::string& fecha_corte) {
        SQLite::Statement st(con(), "INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (1, ?)");
        st.bind(1, fecha_corte);
        st.exec();
        return con().getLastInsertRowid();
    }

    std::int64_t oportunidad(std::int64_t ejecucion_id, std::int64_t cliente, const std::string& clave,
                             const std::string& fecha_deteccion = "2024-01-01 10:00:00") {
        SQLite::Statement st(con(),
                             "INSERT INTO oportunidades (ejecucion_id, cliente_id_orbel, familia, detector, "
                             "clave_oportunidad, fecha_deteccion) VALUES (?, ?, 'F', 'D', ?, ?)");
        st.bind(1, ejecucion_id);
        st.bind(2, cliente);
        st.bind(3, clave);
        st.bind(4, fecha_deteccion);
        st.exec();
        return con().getLastInsertRowid();
    }

    // The query must yield at least one row, as a COUNT does: `execAndGet` throws when there is
    // none.
    std::int64_t contar(const std::string& sql) { return con().execAndGet(sql).getInt64(); }
};

// Purchase dates: the first on `inicio`, then one after each gap.
inline std::vector<Fecha> serie(Fecha inicio, const std::vector<int>& gaps) {
    // Each gap counts from the date before it, not from `inicio`, and n gaps give n + 1 dates.
    // From 2024-01-01, gaps of 30 and 31 give 2024-01-31 and then 2024-03-02.
    std::vector<Fecha> r{inicio};
    for (int g : gaps) r.push_back(r.back() + g);
    return r;
}

}  // namespace cartera_prueba

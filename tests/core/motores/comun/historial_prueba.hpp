/*
 * Tests build their input here in two ways. Historial writes rows through one open connection to a
 * newly created store, and code under test can then read them back from that store. Lineas skips
 * the database: it gathers cells row by row and hands them over as a finished table.
 * fechas_con_gaps works backwards from a cut date to produce purchase days that can feed either
 * one, and tablas_iguales compares two resulting tables and reports the first difference it meets.
 */
#pragma once
// Small sales histories for the engine tests: in a fresh application folder
// (schema created by the start-up bootstrap) or as in-memory line tables.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"
#include "soporte/entorno.hpp"

namespace historial_prueba {

using core::plataforma::Fecha;

// A store with company 1 (and 2), one load, and helpers to add clients,
// products, lines and portfolio states.
class Historial {
public:
    // Companies go in before the loads that refer to them. Each load has the same number as its
    // company, and linea relies on that pairing.
    Historial() : con_(crear()) {
        con_.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (1, 'Uno'), (2, 'Dos')");
        con_.exec("INSERT INTO cargas (carga_id, empresa_id, nombre_archivo) VALUES (1, 1, 'a.csv'), (2, 2, 'b.csv')");
    }

    // The source id is derived as "C" plus the numeric id, so client 7 is stored as "C7", the same
    // form Lineas::tabla produces.
    void cliente(std::int64_t id, const std::string& nombre, std::int64_t empresa = 1,
                 const std::string& vendedor = "V1", const std::string& segmento = "S1",
                 const std::string& zona = "Z1") {
        SQLite::Statement st(con_,
                             "INSERT INTO clientes (cliente_id_orbel, empresa_id, id_cliente_origen, razon_social, "
                             "vendedor, segmento, zona) VALUES (?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, id);
        st.bind(2, empresa);
        st.bind(3, "C" + std::to_string(id));
        st.bind(4, nombre);
        st.bind(5, vendedor);
        st.bind(6, segmento);
        st.bind(7, zona);
        st.exec();
    }

    void producto(std::int64_t id, const std::string& nombre, std::optional<std::string> sku = std::nullopt,
                  std::int64_t empresa = 1) {
        SQLite::Statement st(
            con_, "INSERT INTO productos (producto_id_orbel, empresa_id, sku_origen, producto) VALUES (?, ?, ?, ?)");
        st.bind(1, id);
        st.bind(2, empresa);
        // Binding an index without a value stores NULL, so an omitted sku is a missing cell and
        // not an empty text.
        if (sku) st.bind(3, *sku);
        else st.bind(3);
        st.bind(4, nombre);
        st.exec();
    }

    // One line; `fecha` is stored as given (an ISO text normally).
    void linea(const std::string& fecha, std::int64_t cliente, std::int64_t producto, double venta_neta,
               double cantidad = 1, const std::string& tratamiento = "VENTA", std::int64_t empresa = 1) {
        // The insert is prepared on the first line added and then reused, so long histories do not
        // compile the same SQL for every row.
        if (!ins_) {
            ins_.emplace(con_,
                         "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
                         "producto_id_orbel, cantidad, venta_neta) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        }
        auto& st = *ins_;
        // SQLite refuses new bindings on a statement that has already been stepped, so the
        // previous run must be reset before the parameters are bound again.
        st.reset();
        st.bind(1, empresa);
        // The company number doubles as the load number: a line of company 2 belongs to load 2.
        // Only companies 1 and 2 have a load created by the constructor.
        st.bind(2, empresa);
        st.bind(3, fecha);
        st.bind(4, tratamiento);
        st.bind(5, cliente);
        st.bind(6, producto);
        st.bind(7, cantidad);
        st.bind(8, venta_neta);
        st.exec();
    }
    void linea(Fecha fecha, std::int64_t cliente, std::int64_t producto, double venta_neta, double cantidad = 1,
               const std::string& tratamiento = "VENTA", std::int64_t empresa = 1) {
        linea(core::plataforma::texto_iso(fecha), cliente, producto, venta_neta, cantidad, tratamiento, empresa);
    }

    void estado_cartera(std::int64_t cliente, const std::string& estado, std::int64_t empresa = 1) {
        // The cut date is fixed and the start of operation is not set; a test that needs other
        // values updates the row through con().
        SQLite::Statement st(con_,
                             "INSERT INTO motor_clientes_operativos (empresa_id, cliente_id_orbel, fecha_corte, "
                             "estado_cartera) VALUES (?, ?, '2024-01-01', ?)");
        st.bind(1, empresa);
        st.bind(2, cliente);
        st.bind(3, estado);
        st.exec();
    }

    SQLite::Database& con() { return con_; }

private:
    // The order matters: the new folder comes first so that the bootstrap creates its schema
    // there, and the connection is opened only once that schema exists.
    static SQLite::Database crear() {
        pruebas::nueva_carpeta_aplicacion("recuperar");
        almacen_prueba::Captura silencio;  // the start-up banner is not what these tests look at
        core::bootstrap_bd::asegurar_base_actual();
        return core::database::conectar();
    }

    SQLite::Database con_;
    // Declared after con_ so that it is destroyed first: the prepared statement is finalized
    // before its connection closes.
    std::optional<SQLite::Statement> ins_;
};

// Engine lines in memory, with the columns of the client-level load.
class Lineas {
public:
    // Every call pushes exactly one cell to each of the five vectors, which keeps them the same
    // length and aligned by row. A missing date or portfolio state stays as an empty optional.
    // Returning the object allows chained calls.
    Lineas& agregar(std::optional<Fecha> fecha, std::int64_t cliente, double venta_neta,
                    const std::string& tratamiento = "VENTA", std::optional<std::string> cartera = std::nullopt) {
        fecha_.push_back(fecha);
        cliente_.push_back(cliente);
        venta_.push_back(venta_neta);
        trat_.push_back(tratamiento);
        cartera_.push_back(std::move(cartera));
        return *this;
    }

    core::plataforma::Tabla tabla() const {
        using core::plataforma::Columna;
        core::plataforma::Tabla t;
        std::vector<std::string> id, nombre;
        for (auto c : cliente_) {
            id.push_back("C" + std::to_string(c));
            nombre.push_back("Cliente " + std::to_string(c));
        }
        // Seller, segment and zone hold the same "X" in every row, so grouping by any of them
        // yields a single group.
        const std::vector<std::string> fijo(cliente_.size(), "X");
        t.agregar_columna("fecha", Columna(fecha_));
        t.agregar_columna("cliente_id_orbel", Columna(cliente_));
        t.agregar_columna("id_cliente_origen", Columna(id));
        t.agregar_columna("razon_social", Columna(nombre));
        t.agregar_columna("vendedor", Columna(fijo));
        t.agregar_columna("segmento", Columna(fijo));
        t.agregar_columna("zona", Columna(fijo));
        t.agregar_columna("venta_neta", Columna(venta_));
        t.agregar_columna("tratamiento_movimiento", Columna(trat_));
        t.agregar_columna("estado_cartera_motor", Columna(cartera_));
        return t;
    }

private:
    std::vector<std::optional<Fecha>> fecha_;
    std::vector<std::int64_t> cliente_;
    std::vector<double> venta_;
    std::vector<std::string> trat_;
    std::vector<std::optional<std::string>> cartera_;
};

// Purchase dates ending `ultima_hace` days before `corte`, separated by `gaps`
// (oldest first): the last date is corte - ultima_hace.
inline std::vector<Fecha> fechas_con_gaps(Fecha corte, int ultima_hace, const std::vector<int>& gaps) {
    // Starts from the latest date and walks the gaps from last to first, putting each earlier date
    // in front. With corte 2024-03-31, ultima_hace 10 and gaps {5, 7}, it starts at 03-21, then
    // adds 03-14 and 03-09, giving 03-09, 03-14, 03-21. Empty gaps leave just the one date.
    std::vector<Fecha> r{corte - ultima_hace};
    for (auto it = gaps.rbegin(); it != gaps.rend(); ++it) r.insert(r.begin(), r.front() - *it);
    return r;
}

}  // namespace historial_prueba

namespace historial_prueba {

// Same columns, types and cells (missing equals missing).
inline ::testing::AssertionResult tablas_iguales(const core::plataforma::Tabla& a, const core::plataforma::Tabla& b) {
    // Equal name lists also mean equal column counts and order, so the loop below can use one
    // index for both tables; the row check does the same for the cells.
    if (a.nombres() != b.nombres()) return ::testing::AssertionFailure() << "columnas distintas";
    if (a.filas() != b.filas()) return ::testing::AssertionFailure() << a.filas() << " filas frente a " << b.filas();
    for (std::size_t j = 0; j < a.columnas(); ++j) {
        const auto& ca = a.columna(j);
        const auto& cb = b.columna(j);
        if (ca.tipo() != cb.tipo()) return ::testing::AssertionFailure() << "tipo distinto en " << a.nombre(j);
        for (std::size_t i = 0; i < a.filas(); ++i)
            if (!(ca.valor(i) == cb.valor(i)))
                return ::testing::AssertionFailure() << "celda distinta en " << a.nombre(j) << " fila " << i;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace historial_prueba

/*
 * Fills an SQLite store with small commercial rows, so that a test spells out just the fields it
 * cares about. Almacen registers one load when it is built and keeps the id in carga_id, which
 * linea and clasificar write into their rows. Sales, runs and opportunities come back as row ids
 * for the caller to pass on: the id from ejecucion goes into Op::ejecucion before oportunidad is
 * called. valor and contar then read the result over the same connection.
 */
#pragma once
// A small commercial store for the follow-up, conditions and client-value
// services: clients, products, one load, sales lines, runs and opportunities.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "core/base_comercial_prueba.hpp"
#include "core/plataforma/valor.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace pruebas::seguimiento {

using core::plataforma::Valor;

inline Valor t(const char* s) { return Valor{std::string(s)}; }
inline Valor n(std::int64_t v) { return Valor{v}; }

// The message of what `f` throws, or "sin error".
template <class F>
std::string error_de(F&& f) {
    // Exceptions that do not derive from std::exception pass through to the caller.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "sin error";
}

// An empty optional is stored as NULL, whereas an unset fecha is stored as empty text. The
// defaults give a sale of 100 at a cost of 60.
struct Linea {
    std::int64_t cliente = 1;
    std::int64_t producto = 1;
    std::string fecha;
    std::string tratamiento = "VENTA";
    std::optional<double> cantidad = 1.0;
    std::optional<double> venta_neta = 100.0;
    std::optional<double> costo_total = 60.0;
    std::optional<std::string> documento;
    std::optional<std::string> vendedor;
};

struct Almacen : servicios::BaseComercial {
    std::int64_t carga_id = 0;
    // Runs in the body because carga needs the base, and so the connection, to be built already.
    Almacen() { carga_id = carga("ventas.csv", "COMPLETADA", "2024-01-01 00:00:00"); }

    void cliente(std::int64_t id, const std::string& nombre) {
        SQLite::Statement s(con, "INSERT INTO clientes (cliente_id_orbel, empresa_id, razon_social) VALUES (?, 1, ?)");
        s.bind(1, static_cast<int64_t>(id));
        s.bind(2, nombre);
        s.exec();
    }
    void producto(std::int64_t id, const std::string& nombre, const std::optional<std::string>& categoria = {},
                  const std::optional<std::string>& sku = {}) {
        SQLite::Statement s(con,
                            "INSERT INTO productos (producto_id_orbel, empresa_id, producto, categoria, sku_origen) "
                            "VALUES (?, 1, ?, ?, ?)");
        s.bind(1, static_cast<int64_t>(id));
        s.bind(2, nombre);
        // bind with an index and no value writes NULL, which keeps a missing category distinct
        // from an empty one.
        categoria ? s.bind(3, *categoria) : s.bind(3);
        sku ? s.bind(4, *sku) : s.bind(4);
        s.exec();
    }
    std::int64_t linea(const Linea& l) {
        SQLite::Statement s(
            con,
            "INSERT INTO ventas (empresa_id, carga_id, fecha, tratamiento_movimiento, cliente_id_orbel, "
            "producto_id_orbel, cantidad, venta_neta, costo_total, documento, vendedor) "
            "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, static_cast<int64_t>(carga_id));
        s.bind(2, l.fecha);
        s.bind(3, l.tratamiento);
        s.bind(4, static_cast<int64_t>(l.cliente));
        s.bind(5, static_cast<int64_t>(l.producto));
        l.cantidad ? s.bind(6, *l.cantidad) : s.bind(6);
        l.venta_neta ? s.bind(7, *l.venta_neta) : s.bind(7);
        l.costo_total ? s.bind(8, *l.costo_total) : s.bind(8);
        l.documento ? s.bind(9, *l.documento) : s.bind(9);
        l.vendedor ? s.bind(10, *l.vendedor) : s.bind(10);
        s.exec();
        // The id belongs to the latest insert on this connection, so read it before another insert
        // runs.
        return con.getLastInsertRowid();
    }
    void clasificar(std::int64_t venta_id, const std::string& clase) {
        SQLite::Statement s(
            con,
            "INSERT INTO ventas_clasificacion_comercial (venta_id, empresa_id, carga_id, clasificacion) "
            "VALUES (?, 1, ?, ?)");
        s.bind(1, static_cast<int64_t>(venta_id));
        // Takes the store's current load, not the one saved with the sale; the two agree while
        // carga_id stays unchanged.
        s.bind(2, static_cast<int64_t>(carga_id));
        s.bind(3, clase);
        s.exec();
    }
    std::int64_t ejecucion(const std::string& corte) {
        SQLite::Statement s(con, "INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (1, ?)");
        s.bind(1, corte);
        s.exec();
        return con.getLastInsertRowid();
    }
    // Callers may use designated initialisers, which must follow declaration order, so reordering
    // these members can stop them compiling.
    struct Op {
        std::int64_t ejecucion = 0;
        std::int64_t cliente = 1;
        std::optional<std::int64_t> producto;
        std::string familia = "RECUPERAR";
        std::string detector = "CICLO";
        std::string descripcion = "";
        std::optional<std::string> clave;  // default: "<cliente>::<familia>"
        bool principal = true;
        double score = 50.0;
        std::string fecha_deteccion = "2024-05-31 10:00:00";
        // Stores a NULL key and wins over clave, since an empty clave already means the default
        // key.
        bool sin_clave = false;
    };
    std::int64_t oportunidad(const Op& o) {
        // The recommended action is a literal, so from there on the parameter numbers trail the
        // columns by one: score is the eighth column but parameter 7.
        SQLite::Statement s(con,
                            "INSERT INTO oportunidades (ejecucion_id, cliente_id_orbel, producto_id_orbel, familia, "
                            "detector, descripcion, accion_recomendada, score, clave_oportunidad, "
                            "es_prioridad_principal, fecha_deteccion) VALUES (?, ?, ?, ?, ?, ?, 'Llamar', ?, ?, ?, ?)");
        s.bind(1, static_cast<int64_t>(o.ejecucion));
        s.bind(2, static_cast<int64_t>(o.cliente));
        o.producto ? s.bind(3, static_cast<int64_t>(*o.producto)) : s.bind(3);
        s.bind(4, o.familia);
        s.bind(5, o.detector);
        s.bind(6, o.descripcion);
        s.bind(7, o.score);
        // Client 42 with family CRECER and no clave gets "42::CRECER".
        if (o.sin_clave) s.bind(8);
        else s.bind(8, o.clave.value_or(std::to_string(o.cliente) + "::" + o.familia));
        s.bind(9, o.principal ? 1 : 0);
        s.bind(10, o.fecha_deteccion);
        s.exec();
        return con.getLastInsertRowid();
    }
    // One column of one row as a value.
    Valor valor(const std::string& sql) {
        SQLite::Statement s(con, sql);
        // No row gives the same empty Valor that a test can compare with; rows after the first are
        // ignored.
        if (!s.executeStep()) return Valor{};
        return core::servicios::lectura_registros::valor_columna(s.getColumn(0));
    }
    // Meant for queries that yield a row, such as COUNT(*): execAndGet throws when there is none.
    std::int64_t contar(const std::string& sql) { return con.execAndGet(sql).getInt64(); }
};

}  // namespace pruebas::seguimiento

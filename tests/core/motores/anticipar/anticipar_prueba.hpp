/*
 * Collects sales lines column by column and hands them over as a table or as an analysis context,
 * so a test needs no database. agregar and dias fill the columns, serie supplies evenly spaced
 * days for dias, and contexto builds the table from what has been added so far.
 */
#pragma once
// In-memory engine lines for the ANTICIPAR tests: the columns the engine reads
// of `ventas_motor`, turned into an analysis context.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace anticipar_prueba {

using core::plataforma::Fecha;

// Dereferences the parsed date without a check, so iso must be a valid ISO date.
inline Fecha f(const char* iso) { return *core::plataforma::fecha_desde_iso(iso); }

class Lineas {
public:
    // Appends one value to every column, which keeps the columns the same length; tabla relies on
    // that, since row i is position i of each. Returns the object so that calls can be chained.
    Lineas& agregar(std::optional<Fecha> fecha, std::int64_t cliente, std::int64_t producto,
                    std::optional<double> venta_neta, std::optional<std::string> vendedor = std::string("V1"),
                    std::optional<double> cantidad = 1.0, const std::string& tratamiento = "VENTA") {
        fecha_.push_back(fecha);
        cliente_.push_back(cliente);
        producto_.push_back(producto);
        venta_.push_back(venta_neta);
        vendedor_.push_back(std::move(vendedor));
        cantidad_.push_back(cantidad);
        trat_.push_back(tratamiento);
        return *this;
    }
    // One VENTA line on each of the days.
    Lineas& dias(const std::vector<Fecha>& dias, std::int64_t cliente, std::int64_t producto, double venta = 100.0,
                 const std::string& vendedor = "V1") {
        for (const Fecha d : dias) agregar(d, cliente, producto, venta, vendedor);
        return *this;
    }

    core::plataforma::Tabla tabla() const {
        using core::plataforma::Columna;
        core::plataforma::Tabla t;
        t.agregar_columna("fecha", Columna(fecha_));
        t.agregar_columna("tratamiento_movimiento", Columna(trat_));
        t.agregar_columna("cliente_id_orbel", Columna(cliente_));
        t.agregar_columna("producto_id_orbel", Columna(producto_));
        t.agregar_columna("vendedor", Columna(vendedor_));
        t.agregar_columna("cantidad", Columna(cantidad_));
        t.agregar_columna("venta_neta", Columna(venta_));
        return t;
    }

    // Without corte the context is built with no cut date, and the engine takes one from the data.
    core::motores::Contexto contexto(std::optional<Fecha> corte = std::nullopt) const {
        return core::motores::ContextoAnalisis::desde_tablas(1, tabla(), {}, {}, corte);
    }

private:
    std::vector<std::optional<Fecha>> fecha_;
    std::vector<std::int64_t> cliente_, producto_;
    std::vector<std::optional<double>> venta_, cantidad_;
    std::vector<std::optional<std::string>> vendedor_;
    std::vector<std::string> trat_;
};

// `n` days `paso` days apart, the last one `ultima_hace` days before `corte`.
inline std::vector<Fecha> serie(Fecha corte, int ultima_hace, int n, int paso) {
    std::vector<Fecha> r;
    // k runs down so that the oldest day comes first: serie(corte, 3, 6, 10) starts 53 days before
    // the cut and ends 3 days before it.
    for (int k = n - 1; k >= 0; --k) r.push_back(corte - (ultima_hace + k * paso));
    return r;
}

}  // namespace anticipar_prueba

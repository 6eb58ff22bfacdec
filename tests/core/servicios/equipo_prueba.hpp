/*
 * Extends the follow-up tests' store with sale lines that carry a seller and with shortcuts to
 * read the figures per seller. A line goes in through the inherited insert, its seller follows in
 * an update on the same connection, and the interval reader queries that connection for company 1.
 */
#pragma once
// The commercial store of the team services' tests: sale lines with a seller.
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/seguimiento_prueba.hpp"

namespace pruebas::equipo {

namespace eg = core::servicios::equipo_gerencial;
using pruebas::seguimiento::Almacen;
using pruebas::seguimiento::Linea;

struct Equipo : Almacen {
    // A sale line with a seller (NULL when not given).
    std::int64_t venta(const std::string& fecha, std::optional<std::string> vendedor, std::optional<double> neta,
                       std::optional<double> costo = 0.0, std::int64_t cliente = 1,
                       std::optional<std::string> documento = {}, const std::string& tratamiento = "VENTA",
                       std::optional<double> cantidad = 1.0, std::int64_t producto = 1) {
        const auto id = linea(Linea{.cliente = cliente,
                                    .producto = producto,
                                    .fecha = fecha,
                                    .tratamiento = tratamiento,
                                    .cantidad = cantidad,
                                    .venta_neta = neta,
                                    .costo_total = costo,
                                    .documento = documento});
        // The Linea above is built without a seller, so the id it returned is what ties this
        // second write to it.
        SQLite::Statement s(con, "UPDATE ventas SET vendedor = ? WHERE venta_id = ?");
        // Binding an index without a value stores NULL, which stays distinct from a blank seller
        // such as "  ".
        vendedor ? s.bind(1, *vendedor) : s.bind(1);
        s.bind(2, static_cast<int64_t>(id));
        s.exec();
        return id;
    }
    std::vector<eg::FilaVendedor> intervalo(const std::string& a, const std::string& b) {
        return eg::detalle::_ventas_intervalo(con, 1, a, b);
    }
    // Exact match, first row found, nullptr when absent. The pointer goes into filas, so keep the
    // vector in a variable while using it.
    static const eg::FilaVendedor* de(const std::vector<eg::FilaVendedor>& filas, const std::string& v) {
        for (const auto& f : filas)
            if (f.vendedor == v) return &f;
        return nullptr;
    }
};

}  // namespace pruebas::equipo

#pragma once
// One pass over the company's VENTA lines up to the opportunities' cut for
// the clients of a run's opportunities, shared by the V3 layer (each client's
// purchase context over its whole history) and the V3.2 layer (each client's
// SKUs in two 90-day windows). When the clients are a good part of the
// company, reading the table once in stored order is far cheaper than
// visiting each client's lines through the client index (one random read per
// line); the lines of each client reach the sums in the same order as
// before (stored order), so every sum is the same.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/servicios/equipo/equipo_capas.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"

namespace core::servicios::equipo_pasada {

// A client's VENTA sales up to the cut (V3).
struct VentasCliente {
    double actual = 0.0;         // the 90 days ending at the cut
    double anterior = 0.0;       // the 90 days before those
    std::string ultima;          // latest day
    std::set<std::string> dias;  // days with a purchase in the 180 days
};

// A client's SKU in the two windows of V3.2, as its grouped query gives it.
struct SumasSku {
    std::string producto;    // null as ""
    std::string sku_origen;  // null as ""
    double venta_actual = 0.0, unidades_actuales = 0.0, venta_anterior = 0.0, unidades_anteriores = 0.0;
    std::string ultima;  // latest day of the 180 days
};

struct PasadaClientes {
    std::map<std::int64_t, VentasCliente> ventas;
    // Per client, its products in order of first purchase (stored order), unsorted.
    std::map<std::int64_t, std::vector<equipo_capas::ProductoContexto>> productos;
    // Per client, per product id: only clients and products with a line in the 180 days.
    std::map<std::int64_t, std::map<std::int64_t, SumasSku>> sumas_sku;
};

// The pass for `clientes` (sorted, distinct) of `empresa` up to the day of
// `corte` (its first ten characters, already checked by the caller), kept in
// `lectura` so the next layer of the same load reuses it. Nothing (and the
// layers read as before, client by client) when the clients are fewer than a
// tenth of the company's, when the load does not allow it, or when a stored
// amount is text (whose reading differs between the two layers' queries).
std::shared_ptr<const PasadaClientes> pasada(equipo_gerencial::LecturaEquipo& lectura, std::int64_t empresa,
                                             const std::vector<std::int64_t>& clientes, const std::string& corte);

}  // namespace core::servicios::equipo_pasada

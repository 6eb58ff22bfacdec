/*
 * Turns the generator's stream of sales lines into three column tables: the lines, the clients and
 * the products. A single callback collects everything in parallel vectors, numbering each client
 * and product when it first appears, so the masters hold just those that occur in the kept lines.
 * Once the stream ends, the vectors are moved into the tables, with the engines' own column list
 * deciding which line columns exist and in what order.
 */
#pragma once
// An L-sized history (1,000,000 lines, 5,000 clients, 5,000 products, 4 years;
// DORVA_BENCH_TAMANO=S for a quick run) from the generator, as the tables of an
// analysis context: every engine line column (those not generated are missing),
// the client and product masters.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/tabla.hpp"
#include "tools/generador_historial.hpp"
#include "tools/historial_bench.hpp"

namespace bench_historia {

using core::plataforma::Columna;
using core::plataforma::Fecha;
using core::plataforma::Tabla;

// The company's lines with every engine column, and its masters.
struct Historia {
    Tabla lineas, clientes, productos;
};

// `un_segmento`: every client of the master without a segment.
inline Historia generar(bool un_segmento) {
    // Map the generator's text keys to the numeric ids used in all three tables.
    std::unordered_map<std::string, std::int64_t> clientes, productos;
    std::vector<std::int64_t> c_id, p_id, l_cli, l_prod;
    std::vector<std::string> c_nombre, c_seg, c_vend, c_zona, p_sku, p_nombre;
    std::vector<Fecha> l_fecha;
    std::vector<std::string> l_trat, l_tipo, l_estado, l_vend, l_seg, l_zona;
    std::vector<double> l_cant, l_neta, l_total;
    tools::generador::OpcionesGenerador op;
    op.tamano = tools::historial_bench::tamano("DORVA_BENCH_TAMANO");
    tools::generador::generar(op, [&](const tools::generador::LineaGenerada& l) {
        // Cancelled documents leave before any id is given, so a client or product seen only in
        // them gets no master row.
        if (l.estado_documento == tools::generador::ESTADO_CANCELADA) return;
        // The size is read before the insertion, so ids run 1, 2, 3 in order of appearance and id
        // k sits in master row k - 1. For a known key nothing is inserted and the existing id
        // comes back.
        auto [ic, nuevo_c] =
            clientes.try_emplace(std::string(l.id_cliente), static_cast<std::int64_t>(clientes.size() + 1));
        // Master data is taken from the client's first kept line; differing values on later lines
        // show only in the lines table.
        if (nuevo_c) {
            c_id.push_back(ic->second);
            c_nombre.emplace_back(l.nombre_cliente);
            // The switch blanks the segment in the master alone; the lines keep the generated one.
            c_seg.emplace_back(un_segmento ? std::string_view() : l.segmento);
            c_vend.emplace_back(l.vendedor);
            c_zona.emplace_back(l.zona);
        }
        auto [ip, nuevo_p] = productos.try_emplace(std::string(l.sku), static_cast<std::int64_t>(productos.size() + 1));
        if (nuevo_p) {
            p_id.push_back(ip->second);
            p_sku.emplace_back(l.sku);
            p_nombre.emplace_back(l.descripcion);
        }
        // Each kept line must push exactly one value to every line vector, because row i of the
        // table is element i of each.
        l_fecha.push_back(l.fecha);
        l_cli.push_back(ic->second);
        l_prod.push_back(ip->second);
        l_tipo.emplace_back(l.tipo_documento);
        l_estado.emplace_back(l.estado_documento);
        // Anything other than an invoice counts as an adjustment.
        l_trat.emplace_back(l.tipo_documento == tools::generador::TIPO_FACTURA ? "VENTA" : "AJUSTE");
        l_vend.emplace_back(l.vendedor);
        l_seg.emplace_back(l.segmento);
        l_zona.emplace_back(l.zona);
        l_cant.push_back(static_cast<double>(l.cantidad));
        l_neta.push_back(l.venta_neta());
        l_total.push_back(l.total());
    });
    Historia h;
    // Taken before the moves below, which empty the vector; the columns filled as missing need
    // this length to match the others.
    const std::size_t n = l_fecha.size();
    // Each vector can be moved only once, so this relies on column names not repeating in the
    // list. A generated vector whose name is not listed is simply dropped.
    for (const auto& c : core::motores::COLUMNAS_LINEAS()) {
        const std::string nombre = c.nombre;
        if (nombre == "fecha") h.lineas.agregar_columna(nombre, Columna(std::move(l_fecha)));
        else if (nombre == "cliente_id_orbel") h.lineas.agregar_columna(nombre, Columna(std::move(l_cli)));
        else if (nombre == "producto_id_orbel") h.lineas.agregar_columna(nombre, Columna(std::move(l_prod)));
        else if (nombre == "tratamiento_movimiento") h.lineas.agregar_columna(nombre, Columna(std::move(l_trat)));
        else if (nombre == "tipo_documento") h.lineas.agregar_columna(nombre, Columna(std::move(l_tipo)));
        else if (nombre == "estado_documento") h.lineas.agregar_columna(nombre, Columna(std::move(l_estado)));
        else if (nombre == "vendedor") h.lineas.agregar_columna(nombre, Columna(std::move(l_vend)));
        else if (nombre == "segmento") h.lineas.agregar_columna(nombre, Columna(std::move(l_seg)));
        else if (nombre == "zona") h.lineas.agregar_columna(nombre, Columna(std::move(l_zona)));
        else if (nombre == "cantidad") h.lineas.agregar_columna(nombre, Columna(std::move(l_cant)));
        else if (nombre == "venta_neta") h.lineas.agregar_columna(nombre, Columna(std::move(l_neta)));
        else if (nombre == "venta_con_impuestos") h.lineas.agregar_columna(nombre, Columna(std::move(l_total)));
        else h.lineas.agregar_columna(nombre, Columna(c.tipo, n));  // not generated: missing
    }
    // Both masters are filled in id order, and these ids are the ones stored in the lines.
    h.clientes.agregar_columna("cliente_id_orbel", Columna(std::move(c_id)));
    h.clientes.agregar_columna("razon_social", Columna(std::move(c_nombre)));
    h.clientes.agregar_columna("vendedor", Columna(std::move(c_vend)));
    h.clientes.agregar_columna("segmento", Columna(std::move(c_seg)));
    h.clientes.agregar_columna("zona", Columna(std::move(c_zona)));
    h.productos.agregar_columna("producto_id_orbel", Columna(std::move(p_id)));
    h.productos.agregar_columna("sku_origen", Columna(std::move(p_sku)));
    h.productos.agregar_columna("producto", Columna(std::move(p_nombre)));
    return h;
}

}  // namespace bench_historia

#include "core/servicios/equipo/equipo_pasada.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/sentencia_cruda.hpp"

namespace core::servicios::equipo_pasada {

namespace pf = core::plataforma;
namespace eg = core::servicios::equipo_gerencial;
using equipo_capas::ProductoContexto;

namespace {

struct FichaProducto {
    std::string producto;    // null as ""
    std::string sku;         // trimmed of blanks, "" when none (V3)
    std::optional<std::string> categoria;
    std::string sku_origen;  // as stored, null as "" (V3.2)
};

std::string texto_o(const SQLite::Column& c) { return c.isNull() ? std::string() : c.getString(); }

using Sentencia = core::SentenciaCruda;

// Nothing when a stored amount or quantity is text or a blob.
std::shared_ptr<const PasadaClientes> leer(SQLite::Database& con, std::int64_t empresa,
                                           const std::vector<std::int64_t>& clientes, const std::string& corte) {
    const auto f = pf::fecha_desde_iso(corte.substr(0, 10));
    if (!f) throw pf::ErrorValor("Fecha de corte no válida: '" + corte + "'");
    const std::string hasta = pf::texto_iso(*f), desde90 = pf::texto_iso(*f - 89), desde180 = pf::texto_iso(*f - 179);

    std::unordered_map<std::int64_t, FichaProducto> productos;
    {
        SQLite::Statement st(con,
                             "SELECT producto_id_orbel, producto, COALESCE(NULLIF(TRIM(sku_origen),''),''), categoria, "
                             "sku_origen FROM productos WHERE empresa_id = ?");
        st.bind(1, static_cast<int64_t>(empresa));
        while (st.executeStep()) {
            FichaProducto p;
            p.producto = texto_o(st.getColumn(1));
            p.sku = st.getColumn(2).getString();
            if (!st.getColumn(3).isNull()) p.categoria = st.getColumn(3).getString();
            p.sku_origen = texto_o(st.getColumn(4));
            productos.emplace(st.getColumn(0).getInt64(), std::move(p));
        }
    }

    // Per client of the list (same position), what its lines add up to.
    struct Estado {
        bool con_lineas = false;
        VentasCliente ventas;
        std::vector<ProductoContexto> productos;
        std::unordered_map<std::int64_t, std::size_t> posicion;  // product -> place in `productos`
        std::map<std::int64_t, SumasSku> sumas_sku;
    };
    std::vector<Estado> estados(clientes.size());
    std::unordered_map<std::int64_t, std::size_t> indice;
    indice.reserve(clientes.size() * 2);
    for (std::size_t i = 0; i < clientes.size(); ++i) indice.emplace(clientes[i], i);

    // The whole table in stored order (the unary plus keeps the date index
    // out), so each client's lines come as through the client index.
    Sentencia st(con,
                 "SELECT v.cliente_id_orbel, v.producto_id_orbel, date(v.fecha), COALESCE(v.venta_neta,0), "
                 "COALESCE(v.cantidad,0), v.fecha >= ?2 AND v.fecha < date(?3, '+1 day') "
                 "FROM ventas v WHERE +v.empresa_id = ?1 AND v.tratamiento_movimiento = 'VENTA' "
                 "ORDER BY v.venta_id");
    st.entero(1, empresa);
    st.texto(2, desde180);
    st.texto(3, hasta);
    sqlite3_stmt* h = st.q;
    while (st.paso()) {
        const auto itc = indice.find(sqlite3_column_int64(h, 0));
        if (itc == indice.end()) continue;
        const std::int64_t producto = sqlite3_column_int64(h, 1);
        const auto itp = productos.find(producto);
        if (itp == productos.end()) continue;
        // date(fecha) <= the cut day (a day date() cannot read never is).
        const char* texto_dia = reinterpret_cast<const char*>(sqlite3_column_text(h, 2));
        if (!texto_dia) continue;
        const std::string_view d(texto_dia, static_cast<std::size_t>(sqlite3_column_bytes(h, 2)));
        if (d > hasta) continue;
        const int ti = sqlite3_column_type(h, 3), tu = sqlite3_column_type(h, 4);
        if (ti == SQLITE_TEXT || ti == SQLITE_BLOB || tu == SQLITE_TEXT || tu == SQLITE_BLOB) return nullptr;
        const FichaProducto& ficha = itp->second;
        const double importe = sqlite3_column_double(h, 3), unidades = sqlite3_column_double(h, 4);
        Estado& e = estados[itc->second];
        e.con_lineas = true;

        // V3: the client's sales and its product context.
        VentasCliente& vc = e.ventas;
        if (d >= desde180) vc.dias.emplace(d);
        if (vc.ultima.empty() || d > vc.ultima) vc.ultima = d;
        if (d >= desde90) vc.actual += importe;
        else if (d >= desde180) vc.anterior += importe;
        auto [itpos, nuevo] = e.posicion.try_emplace(producto, e.productos.size());
        if (nuevo) {
            ProductoContexto p;
            p.producto_id_orbel = producto;
            p.producto = ficha.producto;
            p.sku = ficha.sku;
            p.categoria = ficha.categoria;
            e.productos.push_back(std::move(p));
        }
        ProductoContexto& p = e.productos[itpos->second];
        p.sumar(importe, unidades, d, desde90, desde180);

        // V3.2: the two windows, on the date and on the stored text.
        if (d >= desde180 && sqlite3_column_int(h, 5) != 0) {
            auto [its, primera] = e.sumas_sku.try_emplace(producto);
            SumasSku& s = its->second;
            if (primera) {
                s.producto = ficha.producto;
                s.sku_origen = ficha.sku_origen;
            }
            const bool reciente = d >= desde90;
            s.venta_actual += reciente ? importe : 0.0;
            s.unidades_actuales += reciente ? unidades : 0.0;
            s.venta_anterior += reciente ? 0.0 : importe;
            s.unidades_anteriores += reciente ? 0.0 : unidades;
            if (d > s.ultima) s.ultima = d;
        }
    }
    auto r = std::make_shared<PasadaClientes>();
    for (std::size_t i = 0; i < clientes.size(); ++i) {
        Estado& e = estados[i];
        if (!e.con_lineas) continue;
        r->ventas.emplace_hint(r->ventas.end(), clientes[i], std::move(e.ventas));
        r->productos.emplace_hint(r->productos.end(), clientes[i], std::move(e.productos));
        if (!e.sumas_sku.empty()) r->sumas_sku.emplace_hint(r->sumas_sku.end(), clientes[i], std::move(e.sumas_sku));
    }
    return r;
}

}  // namespace

std::shared_ptr<const PasadaClientes> pasada(eg::LecturaEquipo& lectura, std::int64_t empresa,
                                             const std::vector<std::int64_t>& clientes, const std::string& corte) {
    if (!lectura.pasada_permitida || clientes.empty()) return nullptr;
    if (const auto& c = lectura.compartido; c && c->empresa == empresa && c->corte == corte && c->clientes == clientes)
        return std::static_pointer_cast<const PasadaClientes>(c->datos);
    SQLite::Database& con = lectura.con();
    std::int64_t total = 0;
    {
        SQLite::Statement st(con, "SELECT COUNT(*) FROM clientes WHERE empresa_id = ?");
        st.bind(1, static_cast<int64_t>(empresa));
        if (st.executeStep()) total = st.getColumn(0).getInt64();
    }
    std::shared_ptr<const PasadaClientes> r;
    if (static_cast<std::int64_t>(clientes.size()) * 10 >= total) r = leer(con, empresa, clientes, corte);
    lectura.compartido = eg::LecturaEquipo::Compartido{empresa, corte, clientes, r};
    return r;
}

}  // namespace core::servicios::equipo_pasada

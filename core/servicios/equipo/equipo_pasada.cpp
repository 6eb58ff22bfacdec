#include "core/servicios/equipo/equipo_pasada.hpp"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/almacen/sentencia_cruda.hpp"
#include "core/almacen/dia_sqlite.hpp"
#include "core/servicios/equipo/dias_documentos.hpp"

namespace core::servicios::equipo_pasada {

namespace pf = core::plataforma;
namespace eg = core::servicios::equipo_gerencial;
using equipo_capas::ProductoContexto;

namespace {

struct FichaProducto {
    std::string producto;  // null as ""
    std::string sku;       // trimmed of blanks, "" when none (V3)
    std::optional<std::string> categoria;
    std::string sku_origen;  // as stored, null as "" (V3.2)
};

std::string texto_o(const SQLite::Column& c) { return c.isNull() ? std::string() : c.getString(); }

using Sentencia = core::SentenciaCruda;

// Positions of ids: a plain vector when the ids are small (the masters'
// integer keys usually are), a hash map otherwise.
class IndiceIds {
public:
    explicit IndiceIds(const std::vector<std::int64_t>& ids) {
        std::int64_t maximo = -1;
        bool negativos = false;
        for (const auto id : ids) {
            maximo = std::max(maximo, id);
            negativos = negativos || id < 0;
        }
        denso_ = !negativos && maximo < static_cast<std::int64_t>(ids.size()) * 8 + 4096;
        if (denso_) posiciones_.assign(static_cast<std::size_t>(maximo + 1), -1);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (denso_) posiciones_[static_cast<std::size_t>(ids[i])] = static_cast<std::int32_t>(i);
            else disperso_.emplace(ids[i], static_cast<std::int32_t>(i));
        }
    }
    // -1 when absent.
    std::int32_t buscar(std::int64_t id) const {
        if (denso_)
            return id >= 0 && id < static_cast<std::int64_t>(posiciones_.size())
                       ? posiciones_[static_cast<std::size_t>(id)]
                       : -1;
        const auto it = disperso_.find(id);
        return it == disperso_.end() ? -1 : it->second;
    }

private:
    bool denso_ = false;
    std::vector<std::int32_t> posiciones_;
    std::unordered_map<std::int64_t, std::int32_t> disperso_;
};

// (client position, product position) -> a value, open addressing.
class TablaPares {
public:
    TablaPares() { crecer(1u << 16); }
    // The value of the pair, or inserts `nuevo` and returns it.
    std::uint32_t buscar_o_poner(std::uint32_t a, std::uint32_t b, std::uint32_t nuevo, bool& puesto) {
        const std::uint64_t clave = (static_cast<std::uint64_t>(a) << 32) | b;
        std::size_t i = posicion(clave);
        while (claves_[i] != VACIA) {
            if (claves_[i] == clave) {
                puesto = false;
                return valores_[i];
            }
            i = (i + 1) & mascara_;
        }
        claves_[i] = clave;
        valores_[i] = nuevo;
        puesto = true;
        if (++usados_ * 2 > claves_.size()) crecer(claves_.size() * 2);
        return nuevo;
    }

private:
    static constexpr std::uint64_t VACIA = ~std::uint64_t{0};
    std::vector<std::uint64_t> claves_;
    std::vector<std::uint32_t> valores_;
    std::size_t mascara_ = 0, usados_ = 0;

    std::size_t posicion(std::uint64_t clave) const {
        return static_cast<std::size_t>((clave * 0x9E3779B97F4A7C15ull) >> 20) & mascara_;
    }
    void crecer(std::size_t n) {
        std::vector<std::uint64_t> claves(n, VACIA);
        std::vector<std::uint32_t> valores(n, 0);
        mascara_ = n - 1;
        for (std::size_t i = 0; i < claves_.size(); ++i) {
            if (claves_[i] == VACIA) continue;
            std::size_t j = posicion(claves_[i]);
            while (claves[j] != VACIA) j = (j + 1) & mascara_;
            claves[j] = claves_[i];
            valores[j] = valores_[i];
        }
        claves_ = std::move(claves);
        valores_ = std::move(valores);
    }
};

// Nothing when a stored amount or quantity is text or a blob.
std::shared_ptr<const PasadaClientes> leer(SQLite::Database& con, std::int64_t empresa,
                                           const std::vector<std::int64_t>& clientes, const std::string& corte) {
    const auto f = pf::fecha_desde_iso(corte.substr(0, 10));
    if (!f) throw pf::ErrorValor("Fecha de corte no válida: '" + corte + "'");
    const std::string hasta = pf::texto_iso(*f), desde90 = pf::texto_iso(*f - 89), desde180 = pf::texto_iso(*f - 179);

    std::vector<std::int64_t> ids_productos;
    std::vector<FichaProducto> productos;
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
            // The first row of an id, as a map's emplace keeps it.
            ids_productos.push_back(st.getColumn(0).getInt64());
            productos.push_back(std::move(p));
        }
    }
    {
        std::vector<std::int64_t> vistos = ids_productos;
        std::sort(vistos.begin(), vistos.end());
        if (std::adjacent_find(vistos.begin(), vistos.end()) != vistos.end()) {
            // Repeated ids (never with the primary key): keep each id's first row.
            std::vector<FichaProducto> unicos;
            std::vector<std::int64_t> ids;
            std::unordered_map<std::int64_t, bool> tomados;
            for (std::size_t i = 0; i < ids_productos.size(); ++i)
                if (tomados.emplace(ids_productos[i], true).second) {
                    ids.push_back(ids_productos[i]);
                    unicos.push_back(std::move(productos[i]));
                }
            ids_productos = std::move(ids);
            productos = std::move(unicos);
        }
    }
    const IndiceIds indice_productos(ids_productos);

    // Per client of the list (same position), what its lines add up to.
    struct Estado {
        bool con_lineas = false;
        VentasCliente ventas;
        int ultima = 0;         // latest day as yyyymmdd
        std::vector<int> dias;  // days in the 180 days, repeated
        std::vector<ProductoContexto> productos;
        std::vector<int> ultima_producto;  // each product's latest day as yyyymmdd
        std::map<std::int64_t, SumasSku> sumas_sku;
    };
    std::vector<Estado> estados(clientes.size());
    const IndiceIds indice(clientes);
    TablaPares posiciones;  // (client, product) -> place in the client's `productos`
    const int desde180_numero = dias_documentos::dia_numero(desde180.c_str());
    const int desde90_numero = dias_documentos::dia_numero(desde90.c_str());

    // The whole table in stored order (the unary plus keeps the date index
    // out), so each client's lines come as through the client index.
    // The day of each line through `core::DiaSqlite` (date() of the stored date).
    Sentencia st(con,
                 "SELECT v.cliente_id_orbel, v.producto_id_orbel, v.fecha, COALESCE(v.venta_neta,0), "
                 "COALESCE(v.cantidad,0) "
                 "FROM ventas v WHERE +v.empresa_id = ?1 AND v.tratamiento_movimiento = 'VENTA' "
                 "ORDER BY v.venta_id");
    st.entero(1, empresa);
    sqlite3_stmt* h = st.q;
    core::DiaSqlite dias(con);
    const int hasta_numero = dias_documentos::dia_numero(hasta.c_str());
    // V3.2's window also holds on the stored text: desde180 <= fecha < the day after the cut.
    std::string manana;
    {
        Sentencia m(con, "SELECT date(?1, '+1 day')");
        m.texto(1, hasta);
        if (m.paso() && sqlite3_column_type(m.q, 0) != SQLITE_NULL)
            manana = reinterpret_cast<const char*>(sqlite3_column_text(m.q, 0));
    }
    std::string d_texto;  // the latest day as text
    int d_numero = -1;
    // The stored date compared as text (BINARY); a stored value of another
    // type is never inside (numbers sort before texts, blobs after).
    const auto en_ventana = [&](sqlite3_stmt* q) {
        if (sqlite3_column_type(q, 2) != SQLITE_TEXT || manana.empty()) return false;
        const std::string_view f(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(q, 2)));
        return f >= desde180 && f < manana;
    };
    while (st.paso()) {
        const std::int32_t pos_cliente = indice.buscar(sqlite3_column_int64(h, 0));
        if (pos_cliente < 0) continue;
        const std::int64_t producto = sqlite3_column_int64(h, 1);
        const std::int32_t pos_producto = indice_productos.buscar(producto);
        if (pos_producto < 0) continue;
        // date(fecha) <= the cut day (a day date() cannot read never is).
        const int dia = dias.numero(h, 2);
        if (dia < 0 || dia > hasta_numero) continue;
        const int ti = sqlite3_column_type(h, 3), tu = sqlite3_column_type(h, 4);
        if (ti == SQLITE_TEXT || ti == SQLITE_BLOB || tu == SQLITE_TEXT || tu == SQLITE_BLOB) return nullptr;
        const FichaProducto& ficha = productos[static_cast<std::size_t>(pos_producto)];
        const double importe = sqlite3_column_double(h, 3), unidades = sqlite3_column_double(h, 4);
        Estado& e = estados[static_cast<std::size_t>(pos_cliente)];
        e.con_lineas = true;

        // V3: the client's sales and its product context.
        VentasCliente& vc = e.ventas;
        if (dia >= desde180_numero && (e.dias.empty() || e.dias.back() != dia)) e.dias.push_back(dia);
        e.ultima = std::max(e.ultima, dia);
        // Days compared as yyyymmdd (the order of their ISO texts).
        if (dia >= desde90_numero) vc.actual += importe;
        else if (dia >= desde180_numero) vc.anterior += importe;
        bool nuevo = false;
        const std::uint32_t lugar =
            posiciones.buscar_o_poner(static_cast<std::uint32_t>(pos_cliente), static_cast<std::uint32_t>(pos_producto),
                                      static_cast<std::uint32_t>(e.productos.size()), nuevo);
        if (nuevo) {
            ProductoContexto p;
            p.producto_id_orbel = producto;
            p.producto = ficha.producto;
            p.sku = ficha.sku;
            p.categoria = ficha.categoria;
            e.productos.push_back(std::move(p));
            e.ultima_producto.push_back(dia);
        }
        // ProductoContexto::sumar with the days as numbers; the latest day's text at the end.
        ProductoContexto& p = e.productos[lugar];
        p.importe_historico += importe;
        p.unidades_historicas += unidades;
        if (dia >= desde180_numero) {
            p.importe_180 += importe;
            p.unidades_180 += unidades;
            (dia >= desde90_numero ? p.importe_90 : p.importe_previos_90) += importe;
        }
        e.ultima_producto[lugar] = std::max(e.ultima_producto[lugar], dia);

        // V3.2: the two windows, on the date and on the stored text.
        if (dia >= desde180_numero && en_ventana(h)) {
            auto [its, primera] = e.sumas_sku.try_emplace(producto);
            SumasSku& s = its->second;
            if (primera) {
                s.producto = ficha.producto;
                s.sku_origen = ficha.sku_origen;
            }
            if (dia != d_numero) {
                d_texto = dias_documentos::dia_texto(dia);
                d_numero = dia;
            }
            const std::string_view d(d_texto);
            const bool reciente = dia >= desde90_numero;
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
        std::sort(e.dias.begin(), e.dias.end());
        e.dias.erase(std::unique(e.dias.begin(), e.dias.end()), e.dias.end());
        for (const int dia : e.dias) e.ventas.dias.emplace_hint(e.ventas.dias.end(), dias_documentos::dia_texto(dia));
        e.ventas.ultima = dias_documentos::dia_texto(e.ultima);
        for (std::size_t k = 0; k < e.productos.size(); ++k)
            e.productos[k].ultima = dias_documentos::dia_texto(e.ultima_producto[k]);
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

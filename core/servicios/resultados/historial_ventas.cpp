// The one pass over a company's sale lines and the figures read from it.
#include "core/servicios/resultados/historial_ventas.hpp"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "core/servicios/resultados/resultados_periodos.hpp"

namespace core::servicios::historial_ventas {

namespace {

namespace rp = core::servicios::resultados_periodos;
using core::plataforma::Valor;

// date() writes "YYYY-MM-DD" (digits); its YYYYMMDD number sorts as the text.
std::optional<std::int32_t> dia_de(const char* texto, int largo) {
    if (!texto || largo != 10) return std::nullopt;
    std::int32_t v = 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) continue;
        if (texto[i] < '0' || texto[i] > '9') return std::nullopt;
        v = v * 10 + (texto[i] - '0');
    }
    return v;
}

std::int32_t dia_de(Fecha f) {
    return f.anio() * 10000 + static_cast<std::int32_t>(f.mes() * 100 + f.dia());
}

std::string texto_dia(std::int32_t dia) {
    char t[16];
    std::snprintf(t, sizeof t, "%04d-%02d-%02d", dia / 10000, dia / 100 % 100, dia % 100);
    return t;
}

// A statement read row by row through SQLite's own calls (the pass reads a
// million rows; the wrapper's per-column objects would cost more than the
// read). Errors as SQLite::Exception.
struct Sentencia {
    SQLite::Database& con;
    sqlite3_stmt* q = nullptr;
    Sentencia(SQLite::Database& c, const char* sql) : con(c) {
        if (sqlite3_prepare_v2(con.getHandle(), sql, -1, &q, nullptr) != SQLITE_OK)
            throw SQLite::Exception(con.getHandle(), sqlite3_errcode(con.getHandle()));
    }
    Sentencia(const Sentencia&) = delete;
    Sentencia& operator=(const Sentencia&) = delete;
    ~Sentencia() { sqlite3_finalize(q); }
    bool paso() {
        const int rc = sqlite3_step(q);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SQLite::Exception(con.getHandle(), rc);
    }
};

std::int32_t indice(std::unordered_map<std::int64_t, std::int32_t>& indices, std::vector<std::int64_t>& ids,
                    std::int64_t id) {
    const auto [it, nuevo] = indices.try_emplace(id, static_cast<std::int32_t>(ids.size()));
    if (nuevo) ids.push_back(id);
    return it->second;
}

}  // namespace

Historial Historial::leer(SQLite::Database& con, std::int64_t empresa_id,
                          const std::optional<std::string>& marca_columna) {
    Historial h;
    {
        SQLite::Statement st(con, "SELECT c.cliente_id_orbel FROM clientes c WHERE " + rp::_cliente_sql("c"));
        while (st.executeStep()) h.gestionables_.try_emplace(st.getColumn(0).getInt64());
    }
    // The brand of each product, as the brand queries wrote it.
    std::unordered_map<std::int64_t, std::int32_t> marca_producto;
    if (marca_columna) {
        const std::string col = "p." + rp::_alias_sql(*marca_columna);
        SQLite::Statement st(con, "SELECT p.producto_id_orbel, COALESCE(NULLIF(TRIM(" + col +
                                      "),''),'SIN MARCA') FROM productos p");
        std::unordered_map<std::string, std::int32_t> marcas;
        while (st.executeStep()) {
            const auto [it, nueva] =
                marcas.try_emplace(st.getColumn(1).getString(), static_cast<std::int32_t>(marcas.size()));
            marca_producto[st.getColumn(0).getInt64()] = it->second;
        }
    }

    // The row values are read as SQLite would compare and sum them: the
    // treatment by its text, a NULL amount as 0, any text amount (never
    // equal to 0 for SQLite) as above 0 with the number it begins with.
    Sentencia sentencia(con,
                        "SELECT cliente_id_orbel, producto_id_orbel, carga_id, date(fecha), "
                        "tratamiento_movimiento, venta_neta, costo_total FROM ventas WHERE empresa_id=?");
    sqlite3_stmt* const q = sentencia.q;
    sqlite3_bind_int64(q, 1, empresa_id);
    const auto es_texto = [q](int col, std::string_view valor) {
        if (sqlite3_column_type(q, col) != SQLITE_TEXT) return false;
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, col));
        return std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(q, col))) == valor;
    };
    std::unordered_map<std::int64_t, std::int32_t> indice_cliente, indice_carga;
    std::optional<std::int32_t> corte;
    auto mes_actual = h.meses_.end();
    std::int64_t carga_actual = 0;
    TotalesCarga* totales = nullptr;
    struct Primeras {
        std::optional<std::int32_t> venta, compra;
    };
    std::unordered_map<std::int64_t, Primeras> primeras;
    while (sentencia.paso()) {
        const auto* fecha = reinterpret_cast<const char*>(sqlite3_column_text(q, 3));
        const std::optional<std::int32_t> dia = fecha ? dia_de(fecha, sqlite3_column_bytes(q, 3)) : std::nullopt;
        const bool venta = es_texto(4, "VENTA");
        const bool venta_o_ajuste = venta || es_texto(4, "AJUSTE");
        const std::int64_t carga_id = sqlite3_column_int64(q, 2);
        if (venta && dia && (!corte || *dia > *corte)) corte = dia;
        const int tipo_importe = sqlite3_column_type(q, 5);
        const double importe = tipo_importe == SQLITE_NULL ? 0.0 : sqlite3_column_double(q, 5);
        if (venta_o_ajuste) {
            if (!totales || carga_id != carga_actual) {
                totales = &h.cargas_[carga_id];
                carga_actual = carga_id;
            }
            ++totales->lineas;
            totales->venta += importe;
            const bool sin_costo = sqlite3_column_type(q, 6) == SQLITE_NULL;
            if (!sin_costo) totales->costo += sqlite3_column_double(q, 6);
            if (sin_costo && std::fabs(importe) > 0) ++totales->sin_costo;
            if (dia) {
                const std::string_view clave(fecha, 7);
                if (mes_actual == h.meses_.end() || mes_actual->first != clave)
                    mes_actual = h.meses_.try_emplace(std::string(clave), 0.0).first;
                mes_actual->second += importe;
            }
        }
        const bool positiva = tipo_importe == SQLITE_TEXT || tipo_importe == SQLITE_BLOB ||
                              (tipo_importe != SQLITE_NULL && importe > 0);
        if (!venta) continue;
        const std::int64_t cliente_id = sqlite3_column_int64(q, 0);
        if (dia) {
            Primeras& p = primeras[cliente_id];
            if (!p.venta || *dia < *p.venta) p.venta = dia;
            if (positiva && (!p.compra || *dia < *p.compra)) p.compra = dia;
        }
        if (!positiva) continue;  // purchases only from here
        const auto cli = h.gestionables_.find(cliente_id);
        if (cli == h.gestionables_.end()) continue;
        Cliente& c = cli->second;
        if (!c.carga_compra || carga_id < *c.carga_compra) c.carga_compra = carga_id;
        if (!dia) continue;
        if (!c.primera_compra || *dia < *c.primera_compra) c.primera_compra = dia;
        const auto marca = marca_producto.find(sqlite3_column_int64(q, 1));
        if (marca == marca_producto.end()) continue;
        h.compras_.push_back(Compra{indice(indice_cliente, h.ids_cliente_, cliente_id), marca->second, *dia,
                                    indice(indice_carga, h.ids_carga_, carga_id)});
    }
    if (corte) h.corte = rp::_fecha(Valor{texto_dia(*corte)});
    for (const auto& [cliente, p] : primeras) {
        if (p.venta) h.primeras_.venta.emplace(cliente, texto_dia(*p.venta));
        if (p.compra) h.primeras_.compra.emplace(cliente, texto_dia(*p.compra));
    }
    std::sort(h.compras_.begin(), h.compras_.end());
    h.compras_.erase(std::unique(h.compras_.begin(), h.compras_.end()), h.compras_.end());
    h.compras_.shrink_to_fit();
    return h;
}

const TotalesCarga& Historial::carga(std::int64_t carga_id) const {
    static const TotalesCarga VACIA;
    const auto it = cargas_.find(carga_id);
    return it == cargas_.end() ? VACIA : it->second;
}

std::int64_t Historial::clientes_nuevos_periodo(Fecha inicio, Fecha fin) const {
    std::int64_t n = 0;
    for (const auto& [id, c] : gestionables_)
        if (c.primera_compra && *c.primera_compra >= dia_de(inicio) && *c.primera_compra <= dia_de(fin)) ++n;
    return n;
}

std::int64_t Historial::clientes_nuevos_carga(std::int64_t carga_id) const {
    std::int64_t n = 0;
    for (const auto& [id, c] : gestionables_)
        if (c.carga_compra == carga_id) ++n;
    return n;
}

// `elegir(compra)` tells whether a purchase belongs to the range or load; per
// client and brand the first chosen day and the latest day before it.
template <class Elegir>
std::vector<PrimeraMarca> Historial::marcas(Elegir elegir) const {
    std::vector<PrimeraMarca> r;
    for (std::size_t desde = 0; desde < compras_.size();) {
        std::size_t hasta = desde + 1;
        while (hasta < compras_.size() && compras_[hasta].cliente == compras_[desde].cliente &&
               compras_[hasta].marca == compras_[desde].marca)
            ++hasta;
        for (std::size_t i = desde; i < hasta; ++i) {
            if (!elegir(compras_[i])) continue;
            const std::int32_t primera = compras_[i].dia;
            std::optional<std::string> previa;
            for (std::size_t j = i; j > desde; --j)
                if (compras_[j - 1].dia < primera) {
                    previa = texto_dia(compras_[j - 1].dia);
                    break;
                }
            r.push_back(PrimeraMarca{ids_cliente_[compras_[i].cliente], texto_dia(primera), std::move(previa)});
            break;
        }
        desde = hasta;
    }
    return r;
}

std::vector<PrimeraMarca> Historial::marcas_periodo(Fecha inicio, Fecha fin) const {
    const std::int32_t desde = dia_de(inicio), hasta = dia_de(fin);
    return marcas([&](const Compra& c) { return c.dia >= desde && c.dia <= hasta; });
}

std::vector<PrimeraMarca> Historial::marcas_carga(std::int64_t carga_id) const {
    const auto it = std::find(ids_carga_.begin(), ids_carga_.end(), carga_id);
    if (it == ids_carga_.end()) return {};
    const auto indice_carga = static_cast<std::int32_t>(it - ids_carga_.begin());
    return marcas([&](const Compra& c) { return c.carga == indice_carga; });
}

}  // namespace core::servicios::historial_ventas

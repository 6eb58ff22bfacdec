// The PANORAMA query: period bounds, totals, months, rankings and the
// opportunity counts of the latest run; the period's figures from one read
// of its lines.
#include "core/servicios/equipo/panorama_integrado.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/almacen/database.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/equipo/dias_documentos.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"

namespace core::servicios::panorama_integrado_v1 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace fs = std::filesystem;

namespace {

// The seller label of a line.
constexpr const char* ETIQUETA =
    "CASE WHEN TRIM(COALESCE(v.vendedor, '')) = '' THEN 'SIN VENDEDOR IDENTIFICADO' ELSE TRIM(v.vendedor) END";

// The period filter; binds empresa, start, end, seller key twice (?1 to ?5).
// A period short of the whole history reads only its own lines: their row
// ids come from the (empresa_id, fecha) index and the lines are visited in
// row id order, the order of the table scan the whole history uses, so every
// sum adds the same lines in the same order.
std::string filtro(bool solo_periodo) {
    return std::string(" FROM ventas v WHERE ") +
           (solo_periodo ? "v.rowid IN (SELECT rowid FROM ventas WHERE empresa_id = ?1 AND fecha >= ?2 "
                           "AND fecha < date(?3, '+1 day')) AND "
                         : "") +
           "v.empresa_id = ?1 AND date(v.fecha) BETWEEN ?2 AND ?3 "
           "AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE') AND (?4 = 'TODOS' OR " +
           ETIQUETA + " = ?5)";
}

void atar_filtro(SQLite::Statement& s, int desde, std::int64_t empresa, Fecha a, Fecha b, const std::string& vend) {
    s.bind(desde, static_cast<int64_t>(empresa));
    s.bind(desde + 1, pf::texto_iso(a));
    s.bind(desde + 2, pf::texto_iso(b));
    s.bind(desde + 3, vend);
    s.bind(desde + 4, vend);
}

double real_o(const SQLite::Column& c, double defecto = 0.0) { return c.isNull() ? defecto : c.getDouble(); }
std::int64_t entero_o(const SQLite::Column& c) { return c.isNull() ? 0 : c.getInt64(); }

std::optional<std::string> fecha_agregada(SQLite::Database& con, const std::string& sql, std::int64_t empresa) {
    SQLite::Statement s(con, sql);
    s.bind(1, static_cast<int64_t>(empresa));
    if (!s.executeStep() || s.getColumn(0).isNull()) return std::nullopt;
    std::string t = s.getColumn(0).getString();
    if (t.empty()) return std::nullopt;
    return t;
}

// The run's open cases, the one count every screen shows
// (`ciclo_casos::contar_abiertos`). Without the follow-up tables every
// prioritised account counts.
std::int64_t cuentas_activas(SQLite::Database& con, std::int64_t empresa, std::int64_t ejecucion,
                             std::int64_t cuentas) {
    try {
        return ciclo_casos::contar_abiertos(con, empresa, ejecucion);
    } catch (const SQLite::Exception&) {
        return cuentas;  // the follow-up log is optional for this count
    }
}

using dias_documentos::dia_numero;
using dias_documentos::Documento;
using dias_documentos::HashDocumento;

// SUM over the non-null values in line order; none: no value.
struct Suma {
    double valor = 0.0;
    bool alguno = false;
    void sumar(const SQLite::Column& c) {
        if (c.isNull()) return;
        valor += c.getDouble();
        alguno = true;
    }
};

// The period's lines (columns: label, client, client master exists, business
// name, VENTA, day, document, net, profit, cost present) into the totals,
// months, sellers and clients, as the grouped queries give them: sums in line
// order, groups ordered and cut as their ORDER BY and LIMIT.
void leer_periodo(SQLite::Statement& s, DatosPanorama& d) {
    Suma ventas;
    double utilidad = 0.0;
    costo_agrupado::CostoLineas costos;
    std::unordered_set<std::int64_t> clientes;
    std::unordered_set<Documento, HashDocumento> documentos;
    std::map<std::string, Suma> meses;
    struct PorVendedor {
        Suma venta;
        std::unordered_set<std::int64_t> clientes;
        double utilidad = 0.0;
        costo_agrupado::CostoLineas costos;
    };
    std::unordered_map<std::string, PorVendedor> vendedores;
    struct PorCliente {
        std::string nombre;
        Suma venta;
        double utilidad = 0.0;
        costo_agrupado::CostoLineas costos;
        std::optional<std::string> ultima;
    };
    std::unordered_map<std::int64_t, PorCliente> por_cliente;
    while (s.executeStep()) {
        const std::int64_t cliente = s.getColumn(1).getInt64();
        const bool venta = s.getColumn(4).getInt() != 0;
        const char* dia = s.getColumn(5).getText();  // never null inside the period
        const SQLite::Column neta = s.getColumn(7);
        const double util = s.getColumn(8).getDouble();
        const bool con_costo = s.getColumn(9).getInt() != 0;
        const double neta_o_cero = neta.isNull() ? 0.0 : neta.getDouble();
        ventas.sumar(neta);
        utilidad += util;
        costos.contar(con_costo, neta_o_cero);
        if (venta) {
            clientes.insert(cliente);
            documentos.insert(Documento{cliente, dia_numero(dia), s.getColumn(6).getString()});
        }
        meses[std::string(dia, 7)].sumar(neta);
        PorVendedor& v = vendedores[s.getColumn(0).getString()];
        v.venta.sumar(neta);
        if (venta) v.clientes.insert(cliente);
        v.utilidad += util;
        v.costos.contar(con_costo, neta_o_cero);
        if (s.getColumn(2).getInt() != 0) {
            auto [it, nuevo] = por_cliente.try_emplace(cliente);
            PorCliente& c = it->second;
            if (nuevo && !s.getColumn(3).isNull()) c.nombre = s.getColumn(3).getString();
            c.venta.sumar(neta);
            c.utilidad += util;
            c.costos.contar(con_costo, neta_o_cero);
            if (venta && (!c.ultima || *c.ultima < dia)) c.ultima = std::string(dia);
        }
    }
    d.ventas = ventas.valor;
    d.costos = costos;
    d.utilidad = costos.publicar(utilidad);
    d.clientes = static_cast<std::int64_t>(clientes.size());
    d.documentos = static_cast<std::int64_t>(documentos.size());
    for (const auto& [mes, suma] : meses) {
        Mes m{mes, std::nullopt};
        if (suma.alguno) m.venta = pf::redondear(suma.valor, 2);
        d.meses.push_back(std::move(m));
    }
    for (auto& [etiqueta, v] : vendedores)
        d.vendedores.push_back({etiqueta, v.venta.valor, static_cast<std::int64_t>(v.clientes.size()),
                                v.costos.publicar(v.utilidad), v.costos});
    std::sort(d.vendedores.begin(), d.vendedores.end(), [](const FilaVendedor& a, const FilaVendedor& b) {
        if (a.ventas != b.ventas) return a.ventas > b.ventas;
        return a.vendedor < b.vendedor;
    });
    if (d.vendedores.size() > 20) d.vendedores.resize(20);
    std::vector<std::pair<std::int64_t, PorCliente*>> orden;
    for (auto& [id, c] : por_cliente) orden.emplace_back(id, &c);
    const std::size_t n = std::min<std::size_t>(orden.size(), 10);
    std::partial_sort(orden.begin(), orden.begin() + static_cast<std::ptrdiff_t>(n), orden.end(),
                      [](const auto& a, const auto& b) {
                          if (a.second->venta.valor != b.second->venta.valor)
                              return a.second->venta.valor > b.second->venta.valor;
                          return a.first < b.first;
                      });
    for (std::size_t i = 0; i < n; ++i) {
        PorCliente& c = *orden[i].second;
        d.clientes_top.push_back({c.nombre, c.venta.valor, c.costos.publicar(c.utilidad), c.costos, c.ultima});
    }
}

}  // namespace

Ventana ventana_periodo(int dias, Fecha ultima, Fecha primera, Fecha hoy) {
    Ventana w;
    if (dias < 0) {
        w.inicio = Fecha(hoy.anio(), hoy.mes(), 1);
        w.fin = hoy;
        // The running month is compared with the same days of the month
        // before, up to the data's cut; a month with no sale loaded yet has
        // nothing to compare.
        const Fecha hasta = std::min(ultima, hoy);
        if (hasta >= w.inicio) {
            const Fecha previo = pf::sumar_meses(w.inicio, -1);
            w.previo_inicio = previo;
            w.previo_fin = std::min(previo + (hasta - w.inicio), pf::fin_de_mes(previo));
        }
    } else if (dias > 0) {
        w.fin = ultima;
        w.inicio = ultima - (dias - 1);
        w.previo_inicio = w.inicio - dias;
        w.previo_fin = w.inicio - 1;
    } else {
        w.inicio = primera;
        w.fin = ultima;
    }
    return w;
}

DatosPanorama consultar(std::int64_t empresa, int dias, const std::string& vendedor_pedido, std::optional<Fecha> hoy,
                        const std::optional<fs::path>& db_path) {
    const std::string vendedor = vendedor_pedido.empty() ? std::string(TODOS) : vendedor_pedido;
    const fs::path ruta = fs::absolute(db_path.value_or(core::database::DB_PATH()));
    SQLite::Database con =
        core::sqlite_context::abrir_lector_existente(ruta, "No existe SQLite: ", ESPERA_PANORAMA_MS, false);

    DatosPanorama d;
    const auto ultima_txt = fecha_agregada(
        con, "SELECT MAX(date(fecha)) FROM ventas WHERE empresa_id = ? AND tratamiento_movimiento = 'VENTA'", empresa);
    const auto ultima = ultima_txt ? pf::fecha_desde_iso(*ultima_txt) : std::nullopt;
    if (!ultima) {
        d.vacio = true;
        return d;
    }
    Fecha primera = *ultima;
    if (dias == 0) {
        const auto p = fecha_agregada(con,
                                      "SELECT MIN(date(fecha)) FROM ventas WHERE empresa_id = ? "
                                      "AND tratamiento_movimiento IN ('VENTA', 'AJUSTE')",
                                      empresa);
        if (p)
            if (auto f = pf::fecha_desde_iso(*p)) primera = *f;
    }
    // "Mes actual" is the month of the calendar's today: the clock's on
    // current data, the data's cut on a past export.
    const Fecha hoy_datos =
        dias < 0
            ? calendario_datos::leer_calendario(con, empresa).hoy_de_los_datos(*ultima, hoy.value_or(pf::hoy_local()))
            : hoy.value_or(pf::hoy_local());
    const Ventana w = ventana_periodo(dias, *ultima, primera, hoy_datos);
    d.fecha_inicio = pf::texto_iso(w.inicio);
    d.fecha_corte = pf::texto_iso(w.fin);
    d.fecha_ultima_venta = *ultima_txt;

    const std::string f = filtro(dias != 0);
    {
        // One read of the period's lines in row id order (the order the
        // grouped queries add them up) for the totals, the months, the
        // sellers and the clients.
        std::string sql = std::string("SELECT ") + ETIQUETA +
                          ", v.cliente_id_orbel, c.cliente_id_orbel IS NOT NULL, c.razon_social, "
                          "v.tratamiento_movimiento = 'VENTA', date(v.fecha), "
                          "COALESCE(NULLIF(TRIM(v.documento), ''), 'LINEA-' || v.venta_id), v.venta_neta, "
                          "COALESCE(v.venta_neta, 0) - COALESCE(v.costo_total, 0), v.costo_total IS NOT NULL" +
                          f;
        const std::string desde = " FROM ventas v WHERE";
        sql.replace(sql.find(desde), desde.size(),
                    " FROM ventas v LEFT JOIN clientes c ON c.cliente_id_orbel = v.cliente_id_orbel WHERE");
        SQLite::Statement s(con, sql);
        atar_filtro(s, 1, empresa, w.inicio, w.fin, vendedor);
        leer_periodo(s, d);
    }
    if (w.previo_inicio) {
        SQLite::Statement s(con, "SELECT SUM(v.venta_neta)" + f);
        atar_filtro(s, 1, empresa, *w.previo_inicio, *w.previo_fin, vendedor);
        d.previo = s.executeStep() ? real_o(s.getColumn(0)) : 0.0;
    }
    std::int64_t ejecucion = 0;
    {
        SQLite::Statement s(con, "SELECT MAX(ejecucion_id) FROM ejecuciones_orbel WHERE empresa_id = ?");
        s.bind(1, static_cast<int64_t>(empresa));
        if (s.executeStep()) ejecucion = entero_o(s.getColumn(0));
    }
    if (ejecucion != 0) {
        auto contar = [&](const char* sql) {
            SQLite::Statement s(con, sql);
            s.bind(1, static_cast<int64_t>(ejecucion));
            return s.executeStep() ? entero_o(s.getColumn(0)) : std::int64_t{0};
        };
        d.oportunidades_detectadas = contar("SELECT COUNT(*) FROM oportunidades WHERE ejecucion_id = ?");
        d.cuentas_priorizadas = contar("SELECT COUNT(*) FROM resultado_cliente WHERE ejecucion_id = ?");
        d.oportunidades = cuentas_activas(con, empresa, ejecucion, d.cuentas_priorizadas);
    }
    return d;
}

}  // namespace core::servicios::panorama_integrado_v1

// The sales-team summary: per-seller sales of a period against the previous
// one, clients, months, the latest run's opportunities and the supervision list.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <unordered_map>
#include <map>
#include <set>
#include <unordered_set>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/condiciones_comerciales.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/lectura_registros.hpp"
#include "core/servicios/equipo/dias_documentos.hpp"

namespace core::servicios::equipo_gerencial {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using pf::Fecha;

namespace {

Fecha fecha_o_error(const std::string& texto) {
    const std::string dia = texto.substr(0, 10);
    const auto f = pf::fecha_desde_iso(dia);
    if (!f) throw pf::ErrorValor("Fecha no válida en ventas: '" + dia + "'");
    return *f;
}

std::optional<std::string> texto_columna(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return c.getString();
}

constexpr const char* LINEAS_PERIODO =
    " FROM ventas v WHERE v.empresa_id = ? AND v.fecha >= ?2 AND v.fecha < date(?3, '+1 day') AND date(v.fecha) BETWEEN ?2 AND ?3 "
    "AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE')";

}  // namespace

namespace detalle {

Periodos periodos(const std::string& fin_texto, std::int64_t dias, const std::string& primera) {
    const Fecha fin = fecha_o_error(fin_texto);
    Periodos p;
    p.fin = pf::texto_iso(fin);
    if (dias == DIAS_MES_ACTUAL) {
        const Fecha inicio(fin.anio(), fin.mes(), 1);
        const Fecha ultimo_anterior = inicio - 1;
        const Fecha inicio_anterior(ultimo_anterior.anio(), ultimo_anterior.mes(), 1);
        p.inicio = pf::texto_iso(inicio);
        p.anterior_inicio = pf::texto_iso(inicio_anterior);
        p.anterior_fin = pf::texto_iso(std::min(inicio_anterior + (fin - inicio), ultimo_anterior));
    } else if (dias != 0) {
        const auto n = static_cast<std::int32_t>(dias);
        const Fecha inicio = fin - (n - 1);
        const Fecha fin_anterior = inicio - 1;
        p.inicio = pf::texto_iso(inicio);
        p.anterior_fin = pf::texto_iso(fin_anterior);
        p.anterior_inicio = pf::texto_iso(fin_anterior - (n - 1));
    } else {
        p.inicio = pf::texto_iso(fecha_o_error(primera));
    }
    return p;
}

std::vector<Registro> _oportunidades_actuales(SQLite::Database& con, std::int64_t empresa_id,
                                             std::int64_t ejecucion_id,
                                             margen_negativo_ventana::MargenNegativoVentana* ventana) {
    margen_negativo_ventana::MargenNegativoVentana propia;
    if (!ventana) ventana = &propia;
    const bool con_asignaciones = lr::tabla_existe(con, "equipo_asignaciones");
    const std::string asignacion =
        con_asignaciones
            ? "(SELECT a.responsable FROM equipo_asignaciones a WHERE a.empresa_id = e.empresa_id "
              "  AND a.clave_oportunidad = o.clave_oportunidad ORDER BY a.asignacion_id DESC LIMIT 1) AS responsable, "
              "(SELECT a.fecha_registro FROM equipo_asignaciones a WHERE a.empresa_id = e.empresa_id "
              "  AND a.clave_oportunidad = o.clave_oportunidad ORDER BY a.asignacion_id DESC LIMIT 1) "
              "AS fecha_asignacion, "
            : "NULL AS responsable, NULL AS fecha_asignacion, ";
    const std::string sql =
        "SELECT o.oportunidad_id, o.clave_oportunidad, o.cliente_id_orbel, o.producto_id_orbel, o.ejecucion_id, "
        "o.familia, o.detector, o.descripcion, o.accion_recomendada, o.score, o.importe_referencia, o.tipo_importe, "
        "c.razon_social AS cliente, " +
        asignacion + columnas_seguimiento() +
        " FROM oportunidades o JOIN ejecuciones_orbel e ON e.ejecucion_id = o.ejecucion_id "
        "JOIN clientes c ON c.cliente_id_orbel = o.cliente_id_orbel "
        "WHERE o.ejecucion_id = ? AND e.empresa_id = ? "
        "AND o.clave_oportunidad IS NOT NULL AND TRIM(o.clave_oportunidad) <> '' "
        "ORDER BY COALESCE(o.score, 0) DESC, o.oportunidad_id DESC";
    std::vector<Registro> r;
    for (auto& f : _fetch(con, sql, {Valor{ejecucion_id}, Valor{empresa_id}})) {
        if (!clientes_gestionables::es_cliente_gestionable(f["cliente"])) continue;
        if (!ventana->visible(con, f, Valor{empresa_id})) continue;
        r.push_back(std::move(f));
    }
    return r;
}

std::vector<FilaClienteEquipo> _clientes_por_vendedor(SQLite::Database& con, std::int64_t empresa_id,
                                                     const std::string& inicio, const std::string& fin,
                                                     const std::optional<std::string>& vendedor) {
    const bool filtrar = vendedor && *vendedor != TODOS;
    const std::string etiqueta = _nombre_vendedor("v.vendedor");
    SQLite::Statement st(con,
                         "SELECT " + etiqueta +
                             " AS vendedor, v.cliente_id_orbel, MAX(c.razon_social) AS cliente, "
                             "COALESCE(SUM(v.venta_neta), 0) AS ventas, "
                             "COUNT(DISTINCT CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN date(v.fecha) END), "
                             "MAX(CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN date(v.fecha) END) " +
                             " FROM ventas v JOIN clientes c ON c.cliente_id_orbel = v.cliente_id_orbel "
                             "WHERE v.empresa_id = ? AND v.fecha >= ?2 AND v.fecha < date(?3, '+1 day') AND date(v.fecha) BETWEEN ?2 AND ?3 "
                             "AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE')" +
                             (filtrar ? " AND " + etiqueta + " = ?" : std::string()) +
                             " GROUP BY 1, v.cliente_id_orbel ORDER BY ventas DESC, 1, v.cliente_id_orbel LIMIT " +
                             std::to_string(MAX_CLIENTES));
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, inicio);
    st.bind(3, fin);
    if (filtrar) st.bind(4, *vendedor);
    std::vector<FilaClienteEquipo> r;
    while (st.executeStep()) {
        FilaClienteEquipo f;
        f.vendedor = st.getColumn(0).getString();
        if (!st.getColumn(1).isNull()) f.cliente_id_orbel = st.getColumn(1).getInt64();
        f.cliente = texto_columna(st.getColumn(2));
        f.ventas = lr::real_o_cero(st.getColumn(3));
        f.dias_con_compra = lr::entero_o_cero(st.getColumn(4));
        f.ultima_compra = texto_columna(st.getColumn(5));
        const Valor nombre = f.cliente ? Valor{*f.cliente} : Valor{};
        if (clientes_gestionables::es_cliente_gestionable(nombre)) r.push_back(std::move(f));
    }
    return r;
}

std::vector<FilaMesEquipo> _meses_por_vendedor(SQLite::Database& con, std::int64_t empresa_id,
                                              const std::string& inicio, const std::string& fin) {
    SQLite::Statement st(con, "SELECT " + _nombre_vendedor("v.vendedor") +
                                  " AS vendedor, substr(date(v.fecha), 1, 7) AS mes, "
                                  "COALESCE(SUM(v.venta_neta), 0) AS ventas" +
                                  LINEAS_PERIODO + " GROUP BY 1, 2 ORDER BY 2, 1");
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, inicio);
    st.bind(3, fin);
    std::vector<FilaMesEquipo> r;
    while (st.executeStep())
        r.push_back({st.getColumn(0).getString(), st.getColumn(1).getString(), lr::real_o_cero(st.getColumn(2))});
    return r;
}

namespace {

using dias_documentos::dia_numero;
using dias_documentos::dia_texto;
using dias_documentos::Documento;
using dias_documentos::HashDocumento;

struct HashPar {
    std::size_t operator()(const std::pair<int, std::int64_t>& p) const {
        return std::hash<std::int64_t>()(p.second) * 131 + static_cast<std::size_t>(p.first);
    }
};

}  // namespace

LineasPeriodo _lineas_periodo(SQLite::Database& con, std::int64_t empresa_id, const std::string& inicio,
                              const std::string& fin, const std::optional<std::string>& vendedor) {
    registrar_funciones(con);
    const bool filtrar = vendedor && *vendedor != TODOS;
    // One row per line, each value as the four grouped queries compute it.
    SQLite::Statement st(
        con, "SELECT " + _nombre_vendedor("v.vendedor") +
                 ", v.cliente_id_orbel, c.cliente_id_orbel IS NOT NULL, c.razon_social, "
                 "EQUIPO_NOMBRE_MOSTRADOR(COALESCE(c.razon_social, '')), v.tratamiento_movimiento = 'VENTA', "
                 "date(v.fecha), "
                 "CASE WHEN v.tratamiento_movimiento = 'VENTA' THEN "
                 "  COALESCE(NULLIF(TRIM(v.documento), ''), 'LINEA-' || v.venta_id) END, "
                 "v.venta_neta, v.costo_total IS NULL AND ABS(COALESCE(v.venta_neta, 0)) > 0, "
                 "COALESCE(v.venta_neta, 0) - COALESCE(v.costo_total, 0) "
                 "FROM ventas v LEFT JOIN clientes c ON c.cliente_id_orbel = v.cliente_id_orbel "
                 "WHERE v.empresa_id = ? AND v.fecha >= ?2 AND v.fecha < date(?3, '+1 day') "
                 "AND date(v.fecha) BETWEEN ?2 AND ?3 AND v.tratamiento_movimiento IN ('VENTA', 'AJUSTE')");
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, inicio);
    st.bind(3, fin);

    // SUM over the non-null values, in line order (a sum of none reads 0).
    struct Suma {
        double valor = 0.0;
        void sumar(const SQLite::Column& c) {
            if (!c.isNull()) valor += c.getDouble();
        }
    };
    struct PorVendedor {
        std::string etiqueta;
        Suma ventas;
        std::unordered_set<std::int64_t> clientes;
        std::unordered_set<Documento, HashDocumento> documentos;
        std::int64_t sin_costo = 0, lineas_venta = 0;
        double utilidad = 0.0;
    };
    struct PorCliente {
        std::optional<std::string> cliente;
        Suma ventas;
        std::vector<int> dias;  // VENTA days, repeated
    };
    std::unordered_map<std::string, int> etiquetas;
    std::vector<PorVendedor> vendedores;
    std::unordered_set<std::int64_t> compradores;
    std::unordered_map<std::pair<int, std::int64_t>, PorCliente, HashPar> clientes;  // (seller, client)
    std::map<std::pair<int, int>, Suma> meses;  // (yyyymm, seller)
    while (st.executeStep()) {
        std::string etiqueta = st.getColumn(0).getString();
        auto [ite, nueva] = etiquetas.try_emplace(etiqueta, static_cast<int>(vendedores.size()));
        if (nueva) vendedores.emplace_back().etiqueta = etiqueta;
        const int id = ite->second;
        const std::int64_t cliente = st.getColumn(1).getInt64();
        const bool con_cliente = st.getColumn(2).getInt() != 0;
        const bool mostrador = st.getColumn(4).getInt() != 0;
        const bool venta = st.getColumn(5).getInt() != 0;
        const int dia = dia_numero(st.getColumn(6).getText());  // never null inside the period
        const SQLite::Column neta = st.getColumn(8);

        PorVendedor& v = vendedores[id];
        v.ventas.sumar(neta);
        if (venta && !mostrador) v.clientes.insert(cliente);
        if (venta) v.documentos.insert(Documento{cliente, dia, st.getColumn(7).getString()});
        if (st.getColumn(9).getInt() != 0) ++v.sin_costo;
        v.utilidad += st.getColumn(10).getDouble();
        if (venta) ++v.lineas_venta;

        if (con_cliente && venta && !mostrador) compradores.insert(cliente);
        if (con_cliente && (!filtrar || etiqueta == *vendedor)) {
            PorCliente& c = clientes[{id, cliente}];
            if (!c.cliente && !st.getColumn(3).isNull()) c.cliente = st.getColumn(3).getString();
            c.ventas.sumar(neta);
            if (venta) c.dias.push_back(dia);
        }
        meses[{dia / 100, id}].sumar(neta);
    }

    LineasPeriodo r;
    std::vector<const PorVendedor*> orden;
    for (const auto& v : vendedores) orden.push_back(&v);
    std::sort(orden.begin(), orden.end(), [](const auto* a, const auto* b) { return a->etiqueta < b->etiqueta; });
    for (const auto* v : orden) {
        FilaVendedor f;
        f.vendedor = v->etiqueta;
        f.ventas = v->ventas.valor;
        f.clientes = static_cast<std::int64_t>(v->clientes.size());
        f.documentos = static_cast<std::int64_t>(v->documentos.size());
        f.sin_costo = v->sin_costo;
        f.utilidad_temporal = v->utilidad;
        f.lineas_venta = v->lineas_venta;
        r.vendedores.push_back(std::move(f));
    }
    r.clientes_unicos = static_cast<std::int64_t>(compradores.size());
    std::vector<FilaClienteEquipo> filas;
    filas.reserve(clientes.size());
    for (auto& [clave, c] : clientes) {
        std::sort(c.dias.begin(), c.dias.end());
        const auto distintos = std::unique(c.dias.begin(), c.dias.end()) - c.dias.begin();
        filas.push_back({vendedores[clave.first].etiqueta, clave.second, std::move(c.cliente), c.ventas.valor,
                         static_cast<std::int64_t>(distintos),
                         c.dias.empty() ? std::nullopt : std::optional<std::string>(dia_texto(c.dias.back()))});
    }
    // ORDER BY ventas DESC, seller, client LIMIT MAX_CLIENTES
    const auto antes = [](const FilaClienteEquipo& a, const FilaClienteEquipo& b) {
        if (a.ventas != b.ventas) return a.ventas > b.ventas;
        if (a.vendedor != b.vendedor) return a.vendedor < b.vendedor;
        return *a.cliente_id_orbel < *b.cliente_id_orbel;
    };
    const std::size_t n = std::min<std::size_t>(filas.size(), MAX_CLIENTES);
    std::partial_sort(filas.begin(), filas.begin() + static_cast<std::ptrdiff_t>(n), filas.end(), antes);
    filas.resize(n);
    for (auto& f : filas) {
        const Valor nombre = f.cliente ? Valor{*f.cliente} : Valor{};
        if (clientes_gestionables::es_cliente_gestionable(nombre)) r.clientes.push_back(std::move(f));
    }
    std::vector<std::tuple<int, std::string, double>> por_mes;
    for (const auto& [clave, suma] : meses)
        por_mes.emplace_back(clave.first, vendedores[clave.second].etiqueta, suma.valor);
    std::sort(por_mes.begin(), por_mes.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    });
    for (auto& [mes, etiqueta, venta] : por_mes)
        r.meses.push_back({std::move(etiqueta), dia_texto(mes * 100 + 1).substr(0, 7), venta});
    return r;
}

}  // namespace detalle

ModeloEquipo resumen_gerencial(std::int64_t empresa_id, std::optional<std::int64_t> dias,
                               const std::optional<std::string>& vendedor,
                               const std::optional<std::filesystem::path>& db_path) {
    SQLite::Database con = conectar(db_path, true);
    return resumen_gerencial(con, empresa_id, dias, vendedor);
}

OportunidadesSupervision oportunidades_supervision(std::int64_t empresa_id,
                                                   const std::optional<std::filesystem::path>& db_path) {
    SQLite::Database con = conectar(db_path, true);
    return oportunidades_supervision(con, empresa_id);
}

OportunidadesSupervision oportunidades_supervision(SQLite::Database& con, std::int64_t empresa_id) {
    validar_esquema(con);
    OportunidadesSupervision r;
    {
        SQLite::Statement st(con, "SELECT MAX(fecha) FROM ventas WHERE empresa_id = ? AND tratamiento_movimiento = 'VENTA'");
        st.bind(1, static_cast<int64_t>(empresa_id));
        if (!st.executeStep() || st.getColumn(0).isNull()) return r;
        r.fin = pf::texto_iso(fecha_o_error(st.getColumn(0).getString()));
    }
    {
        SQLite::Statement st(con,
                             "SELECT ejecucion_id, fecha_corte_datos FROM ejecuciones_orbel WHERE empresa_id = ? "
                             "ORDER BY ejecucion_id DESC LIMIT 1");
        st.bind(1, static_cast<int64_t>(empresa_id));
        if (st.executeStep()) {
            r.ejecucion_id = st.getColumn(0).getInt64();
            r.corte_oportunidades = texto_columna(st.getColumn(1));
        }
    }
    // The negative-margin rule reads each 90-day window once for both lists.
    margen_negativo_ventana::MargenNegativoVentana ventana;
    if (r.ejecucion_id) r.oportunidades = detalle::_oportunidades_actuales(con, empresa_id, *r.ejecucion_id, &ventana);
    r.supervision = detalle::_supervision(con, empresa_id, r.oportunidades, &ventana);
    detalle::_ventas_posteriores(con, empresa_id, r.supervision, *r.fin);
    return r;
}

ModeloEquipo resumen_gerencial(SQLite::Database& con, std::int64_t empresa_id, std::optional<std::int64_t> dias,
                               const std::optional<std::string>& vendedor) {
    ModeloEquipo m;
    auto os = oportunidades_supervision(con, empresa_id);
    if (!os.fin) {
        m.aviso = AVISO_SIN_VENTAS;
        return m;
    }
    m.con_ventas = true;
    const std::int64_t n = dias.value_or(0);
    std::string primera;
    if (n == 0) {
        SQLite::Statement st(con,
                             "SELECT MIN(fecha) FROM ventas WHERE empresa_id = ? "
                             "AND tratamiento_movimiento IN ('VENTA', 'AJUSTE')");
        st.bind(1, static_cast<int64_t>(empresa_id));
        st.executeStep();
        primera = st.getColumn(0).getString();
    }
    const auto p = detalle::periodos(*os.fin, n, primera);
    m.inicio = p.inicio;
    m.fin = p.fin;
    m.periodo_es_mes_actual = n == DIAS_MES_ACTUAL;
    m.periodo_anterior_inicio = p.anterior_inicio;
    m.periodo_anterior_fin = p.anterior_fin;

    // One read of the period's lines serves the sellers, the buying clients,
    // the client list and the months.
    auto lineas = detalle::_lineas_periodo(con, empresa_id, p.inicio, p.fin, vendedor);
    m.vendedores = std::move(lineas.vendedores);
    std::map<std::string, double> anteriores;
    if (p.anterior_inicio)
        for (const auto& f :
             detalle::_lineas_periodo(con, empresa_id, *p.anterior_inicio, *p.anterior_fin, std::nullopt).vendedores)
            anteriores[f.vendedor] = f.ventas;
    for (auto& f : m.vendedores) {
        if (n != 0) f.venta_anterior = anteriores.contains(f.vendedor) ? anteriores[f.vendedor] : 0.0;
        if (f.sin_costo == 0) f.utilidad = f.utilidad_temporal;
        if (f.utilidad && f.ventas != 0.0) f.margen = 100.0 * *f.utilidad / f.ventas;
        if (f.documentos != 0) f.ticket = f.ventas / static_cast<double>(f.documentos);
    }
    std::stable_sort(m.vendedores.begin(), m.vendedores.end(),
                     [](const FilaVendedor& a, const FilaVendedor& b) { return a.ventas > b.ventas; });

    m.clientes_unicos = lineas.clientes_unicos;
    m.ejecucion_id = os.ejecucion_id;
    m.corte_oportunidades = std::move(os.corte_oportunidades);
    m.oportunidades = std::move(os.oportunidades);
    m.supervision = std::move(os.supervision);

    std::set<std::string> nombres;
    for (const auto& f : m.vendedores) {
        if (f.vendedor != SIN_VENDEDOR) nombres.insert(f.vendedor);
        m.total_ventas += f.ventas;
        if (f.vendedor == SIN_VENDEDOR) m.venta_sin_vendedor += f.ventas;
    }
    for (const auto& s : m.supervision)
        if (const std::string r = lr::texto_o_vacio(s["responsable"]); !r.empty()) nombres.insert(r);
    m.nombres_vendedores.assign(nombres.begin(), nombres.end());
    m.aviso = lr::tabla_existe(con, "equipo_asignaciones") ? "" : AVISO_SIN_ASIGNACIONES;

    m.clientes = std::move(lineas.clientes);
    m.meses = std::move(lineas.meses);
    return m;
}

}  // namespace core::servicios::equipo_gerencial

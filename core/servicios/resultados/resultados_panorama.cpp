// The panorama model and its small routines: money and period texts, the
// seller filter and catalogue, the attributable sale and the goal of the period.
#include "core/servicios/resultados/resultados_panorama.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/datos/estado_datos.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"

namespace core::servicios::resultados_panorama_v1 {

namespace estado_datos = core::servicios::estado_datos;

namespace pf = core::plataforma;
namespace co = core::servicios::cierre_orientativo_v1;
namespace cg = core::servicios::clientes_gestionables;

// ---- Texts ---------------------------------------------------------------------------------

std::string _etiqueta_periodo(const std::optional<Fecha>& inicio, const std::optional<Fecha>& fin) {
    if (!inicio || !fin) return "el periodo seleccionado";
    if (inicio->dia() == 1 && *fin == rp::_fin_mes(*inicio)) {
        std::string mes = MESES[inicio->mes()];
        mes = pf::mayusculas(mes.substr(0, 1)) + mes.substr(1);
        return mes + " " + std::to_string(inicio->anio());
    }
    return pf::texto_dmy(*inicio) + "\u2013" + pf::texto_dmy(*fin);
}

std::string _etiqueta_periodo(const Valor& inicio, const Valor& fin) {
    return _etiqueta_periodo(rp::_fecha(inicio), rp::_fecha(fin));
}

std::string _money_text(std::optional<double> v) {
    const std::string texto = pf::dinero_corto(v.value_or(0.0));
    const std::string cero = pf::dinero_corto(0.0);
    return texto == "-" + cero ? cero : texto;
}

// ---- Seller filter and catalogue ------------------------------------------------------------

FiltroVendedor _vend_filter(const std::optional<std::string>& vendedor, std::string_view alias) {
    const std::string a = rp::_alias_sql(alias);
    if (!rp::filtra_vendedor(vendedor)) return {};
    return {" AND TRIM(COALESCE(" + a + ".vendedor,''))=?", {pf::recortar(*vendedor)}};
}

std::vector<std::string> _catalogo_vendedores(SQLite::Database& con, std::int64_t empresa_id) {
    std::vector<std::string> r;
    try {
        // The distinct stored values first (a few dozen), then their trimmed
        // forms: the same list as trimming every line.
        SQLite::Statement st(con,
                             "SELECT DISTINCT TRIM(vendedor) FROM (SELECT DISTINCT vendedor FROM ventas "
                             "WHERE empresa_id=?) WHERE NULLIF(TRIM(COALESCE(vendedor,'')),'') IS NOT NULL "
                             "ORDER BY 1");
        st.bind(1, static_cast<int64_t>(empresa_id));
        while (st.executeStep()) {
            std::string v = pf::recortar(st.getColumn(0).getString());
            if (!v.empty()) r.push_back(std::move(v));
        }
    } catch (const std::exception&) {
        return {};
    }
    return r;
}

// ---- Attributable sale --------------------------------------------------------------------------

VentaAtribuible _venta_atribuible(SQLite::Database& con, std::int64_t empresa_id, const std::optional<Fecha>& inicio,
                                  const std::optional<Fecha>& fin, const std::optional<std::string>& vendedor) {
    VentaAtribuible r;
    if (!inicio || !fin) return r;
    const FiltroVendedor f = _vend_filter(vendedor);
    SQLite::Statement st(con,
                         "SELECT COALESCE(c.razon_social,'') cliente, COALESCE(SUM(COALESCE(v.venta_neta,0)),0) venta "
                         "FROM ventas v LEFT JOIN clientes c ON c.cliente_id_orbel=v.cliente_id_orbel "
                         "WHERE v.empresa_id=? AND v.fecha>=? AND v.fecha<? AND date(v.fecha) BETWEEN date(?) AND "
                         "date(?) AND v.tratamiento_movimiento IN ('VENTA','AJUSTE')" +
                             f.clausula + " GROUP BY v.cliente_id_orbel");
    // The text bounds let the (empresa_id, fecha) index read only the period
    // (ISO dates, maybe with a time); the day test decides as before.
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, pf::texto_iso(*inicio));
    st.bind(3, pf::texto_iso(*fin + 1));
    st.bind(4, pf::texto_iso(*inicio));
    st.bind(5, pf::texto_iso(*fin));
    int i = 6;
    for (const auto& p : f.parametros) st.bind(i++, p);
    while (st.executeStep()) {
        const std::string nombre = st.getColumn(0).isNull() ? std::string() : st.getColumn(0).getString();
        const double venta = st.getColumn(1).isNull() ? 0.0 : st.getColumn(1).getDouble();
        r.venta_total += venta;
        if (!pf::recortar(nombre).empty() && cg::es_cliente_gestionable(Valor{nombre})) r.venta_atribuible += venta;
    }
    r.venta_no_atribuible = r.venta_total - r.venta_atribuible;
    if (r.venta_total != 0.0) r.pct_atribuible = 100.0 * r.venta_atribuible / r.venta_total;
    return r;
}

// ---- Goal of the period ----------------------------------------------------------------------------

MetaPeriodo _meta_periodo(const std::filesystem::path& ruta_db, std::int64_t empresa_id, const rp::Periodo& periodo,
                          const std::optional<std::string>& vendedor, std::optional<double> venta_actual,
                          const co::ConsultarObjetivos& consultar) {
    MetaPeriodo r;
    if (!periodo.es_mensual || !periodo.mes || periodo.mes->empty()) return r;
    const co::CierreMensual cierre = co::calcular_cierre_mensual(ruta_db, empresa_id, periodo.mes, vendedor, consultar);
    if (!cierre.disponible) {
        r.nota = cierre.nota;
        return r;
    }
    r.disponible = true;
    const std::optional<double> meta = cierre.meta;
    r.meta_total = meta;
    if (periodo.inicio) r.dias_mes = static_cast<std::int64_t>(rp::_fin_mes(*periodo.inicio).dia());
    if (periodo.inicio && periodo.fin) r.dias_periodo = std::max<std::int64_t>(0, (*periodo.fin - *periodo.inicio) + 1);
    // The goal is prorated to the days the period's loaded sales speak for: a
    // closed month whose loads hold its sales covers the whole month, so its
    // proportional goal is the goal; one whose sales stop short, or a period
    // running past the data's cut, is prorated to the cut.
    // A month confirmed complete is judged on its whole goal too.
    const bool confirmado = periodo.estado_mes && periodo.estado_mes->confirmado_en_parte();
    if (periodo.inicio && periodo.fin && !confirmado) {
        const Fecha hasta = *periodo.ultimo_dia_con_ventas();
        r.dias_periodo = std::max<std::int64_t>(0, (hasta - *periodo.inicio) + 1);
    }
    if (meta && r.dias_periodo && r.dias_mes && *r.dias_mes != 0)
        r.meta_proporcional = *meta * static_cast<double>(*r.dias_periodo) / static_cast<double>(*r.dias_mes);
    // The goal is set against the sale of its compliance record (the goal
    // holders' while only some sellers hold one), its progress and shortfall
    // read from that record, as every other reader does.
    const double venta = cierre.cumplimiento ? cierre.cumplimiento->venta : venta_actual.value_or(0.0);
    r.venta_comparada = venta;
    r.venta_con_meta = cierre.venta_con_meta();
    if (cierre.cumplimiento) {
        r.mes = cierre.cumplimiento->mes;
        r.avance_total_pct = cierre.cumplimiento->avance_pct;
        r.faltante_total = cierre.cumplimiento->faltante;
    } else {
        const auto c = objetivos_ritmo_v1::cumplimiento(venta, meta);
        r.avance_total_pct = c.avance_pct;
        r.faltante_total = c.faltante;
    }
    if (r.meta_proporcional && *r.meta_proporcional != 0.0)
        r.avance_proporcional_pct = 100.0 * venta / *r.meta_proporcional;
    if (r.meta_proporcional) r.faltante_proporcional = std::max(0.0, *r.meta_proporcional - venta);
    return r;
}

// ---- The model ------------------------------------------------------------------------------------

const std::vector<std::pair<std::string, std::string>>& periodos_panorama() {
    static const std::vector<std::pair<std::string, std::string>> periodos{
        {"Mes actual", "MES_ACTUAL"},
        {"Mes del corte", "MES_CORTE"},
        {"Mes anterior", "MES_ANTERIOR"},
        {"Últimos 30 días", "ULTIMOS_30"},
        {"Trimestre del corte", "TRIMESTRE_CORTE"},
        {"Año a la fecha", "YTD"},
        {"Personalizado", "PERSONALIZADO"},
    };
    return periodos;
}

SituacionPanorama comparar_situacion(rp::AgregadoPeriodo actual, std::optional<rp::AgregadoPeriodo> anterior) {
    SituacionPanorama s;
    s.agregado = std::move(actual);
    s.anterior = std::move(anterior);
    const double va = s.agregado.venta;
    const double vp = s.anterior ? s.anterior->venta : 0.0;
    s.cambio_venta = va - vp;
    // Over a negative previous sale the change is measured against its size,
    // so that a rise keeps a positive sign.
    if (vp > 0.0) s.cambio_venta_pct = 100.0 * (va / vp - 1.0);
    else if (vp < 0.0) s.cambio_venta_pct = 100.0 * (va - vp) / std::fabs(vp);
    if (s.agregado.margen && s.anterior && s.anterior->margen)
        s.cambio_margen_pp = (*s.agregado.margen - *s.anterior->margen) * 100.0;
    return s;
}

namespace {

std::optional<std::string> iso(const std::optional<Fecha>& f) {
    return f ? std::optional<std::string>(pf::texto_iso(*f)) : std::nullopt;
}

void exigir_tablas(SQLite::Database& con) {
    const std::set<std::string> tablas = rp::_tablas(con);
    std::string faltan;
    for (const char* t : {"clientes", "productos", "ventas"})
        if (!tablas.count(t)) faltan += (faltan.empty() ? "" : ", ") + std::string(t);
    if (!faltan.empty()) throw pf::ErrorEjecucion("Faltan tablas para PANORAMA: " + faltan);
}

}  // namespace

ModeloPanorama analizar_panorama(const ParametrosPanorama& p) {
    ModeloPanorama m;
    const std::filesystem::path ruta = std::filesystem::absolute(rp::_ruta(p.db_path));
    const std::int64_t empresa = p.empresa_id;
    rp::Periodo periodo;
    std::optional<Fecha> corte;
    rp::RangoComparable comp;
    bool cobertura_motor_completa = false;
    {
        SQLite::Database con = rp::_conectar(ruta);
        exigir_tablas(con);
        detalle::CorteYVendedores corte_vendedores;
        bool vendedores_leidos = true;
        try {
            corte_vendedores = detalle::corte_y_vendedores(con, empresa);
        } catch (const std::exception&) {
            corte_vendedores.corte = rp::_corte_ventas(con, empresa);
            vendedores_leidos = false;
        }
        corte = corte_vendedores.corte;
        m.corte = iso(corte);
        // The data calendar closes the cut's month (its period then runs to
        // its last day) and says how old the data is.
        const auto calendario = calendario_datos::leer_calendario(con, empresa, calendario_datos::ruta_auditoria(ruta));
        periodo = rp::_resolver_periodo(calendario, corte, p.periodo_codigo, p.periodo_inicio, p.periodo_fin);
        const rp::CoberturaPeriodo motor = rp::_cobertura_periodo(corte, periodo);
        cobertura_motor_completa = motor.completa;
        const bool con_datos = motor.estado != "SIN_DATOS";

        // A month cut before its last day is incomplete: a month the data
        // calendar reads closed (over and loaded on current data, or
        // confirmed in PRONÓSTICO) holds all its sales, and its period runs
        // to its last day already. The data's age is the calendar's.
        m.cobertura = rp::cobertura_leida(corte, periodo);
        m.confianza.dias_desde_corte = calendario.dias_desde_corte(corte, pf::hoy_local());
        const bool completa = m.cobertura.completa;

        comp = rp::_periodo_comparable(periodo);
        const bool con_comparable = periodo.con_dias() && comp.inicio && comp.fin;
        // Every range the parts read (the period, its comparable range, the
        // six months of the quarterly retention), read once.
        std::vector<std::pair<Fecha, Fecha>> rangos;
        if (periodo.con_dias()) rangos.emplace_back(*periodo.inicio, *periodo.fin);
        if (comp.inicio && comp.fin) rangos.emplace_back(*comp.inicio, *comp.fin);
        if (periodo.fin) {
            const Fecha fin_ret = *periodo.ultimo_dia_con_ventas();
            const Fecha act_ini = rp::_inicio_mes(rp::_sumar_meses(fin_ret, -2));
            rangos.emplace_back(rp::_inicio_mes(rp::_sumar_meses(act_ini - 1, -2)), fin_ret);
        }
        const detalle::LineasPanorama lineas = detalle::LineasPanorama::leer(con, empresa, rangos, p.vendedor);

        std::optional<rp::AgregadoPeriodo> anterior;
        if (comp.inicio && comp.fin) anterior = detalle::agregado(lineas, comp.inicio, comp.fin);
        m.situacion = comparar_situacion(detalle::agregado(lineas, periodo.inicio, periodo.fin), std::move(anterior));

        if (con_datos) {
            std::map<std::int64_t, double> venta_anterior, venta_actual;
            if (con_comparable) {
                venta_anterior = detalle::venta_por_cliente(lineas, *comp.inicio, *comp.fin);
                venta_actual = detalle::venta_por_cliente(lineas, *periodo.inicio, *periodo.fin);
            }
            m.drivers = rp::_drivers_de_ventas(con, empresa, periodo, venta_anterior, venta_actual);
        }
        m.confianza.atribuible = _venta_atribuible(lineas, periodo.inicio, periodo.fin);
        if (m.drivers.disponible) m.concentracion = _concentracion_caida(m.drivers);
        // A period with no sale loaded has no retention either; one that
        // runs past the cut is read to the cut.
        m.periodo_sin_ventas = corte && m.cobertura.estado == "SIN_DATOS";
        if (periodo.fin && !m.periodo_sin_ventas)
            m.retencion = _retencion_3m(lineas, periodo.ultimo_dia_con_ventas(), !completa);
        else if (m.periodo_sin_ventas) m.retencion.nota = TEXTO_PERIODO_SIN_VENTAS + std::string(".");
        if (con_comparable)
            m.retencion_mensual = _retencion_rango(lineas, comp.inicio, comp.fin, periodo.inicio, periodo.fin,
                                                   completa ? "CONFIABLE" : "PARCIAL");
        if (con_comparable && cobertura_motor_completa)
            m.utilidad = _descomposicion_utilidad(lineas, *periodo.inicio, *periodo.fin, *comp.inicio, *comp.fin);
        else m.utilidad.nota = NOTA_UTILIDAD_PENDIENTE;
        if (con_datos && con_comparable) {
            m.dimensiones.productos =
                _dimension_variacion(lineas, *periodo.inicio, *periodo.fin, *comp.inicio, *comp.fin, "producto");
            m.dimensiones.vendedores =
                _dimension_variacion(lineas, *periodo.inicio, *periodo.fin, *comp.inicio, *comp.fin, "vendedor");
        }
        m.catalogos.vendedores =
            vendedores_leidos ? std::move(corte_vendedores.vendedores) : _catalogo_vendedores(con, empresa);
    }  // the connection closes here, on success and on failure

    m.meta = _meta_periodo(ruta, empresa, periodo, p.vendedor, m.situacion.agregado.venta, p.consultar_objetivos);
    m.confianza.estado = m.cobertura.completa ? "CONFIABLE" : "PARCIAL";
    m.confianza.ultimo_dato = m.corte;
    m.confianza.mensaje = m.confianza.atribuible.pct_atribuible
                              ? pf::fijo(*m.confianza.atribuible.pct_atribuible, 1) +
                                    "% de la venta puede analizarse por cliente identificado."
                              : "Sin venta suficiente para medir cobertura por cliente.";

    m.periodo.codigo = periodo.codigo;
    m.periodo.inicio = iso(periodo.inicio);
    m.periodo.fin = iso(periodo.fin);
    m.periodo.etiqueta = periodo.etiqueta;
    if (corte) {
        m.periodo.mes = periodo.mes;
        m.periodo.es_mensual = periodo.es_mensual;
    }
    m.periodo.anterior_inicio = iso(comp.inicio);
    m.periodo.anterior_fin = iso(comp.fin);
    m.periodo.ventas_hasta = iso(periodo.ventas_hasta);
    m.periodo.comparacion_parcial = rp::comparacion_parcial(m.cobertura);

    m.titular = _titular(m.situacion, m.drivers, m.meta, m.utilidad, m.periodo, m.cobertura);
    m.decisiones = _decisiones(m.situacion, m.concentracion, m.utilidad, m.retencion, m.meta);
    m.historias =
        _historias(m.situacion, m.drivers, m.utilidad, m.concentracion, m.dimensiones, m.decisiones, m.periodo);
    if (m.periodo_sin_ventas) {
        // Nothing loaded in the period: its headline says so, and no story
        // or decision is drawn from a comparison with nothing.
        m.decisiones.clear();
        const std::string sin = TEXTO_PERIODO_SIN_VENTAS + std::string(".");
        m.historias = {m.titular[0] + " " + m.titular[2], sin, sin, "No hay decisiones: " + m.titular[0]};
    }
    m.catalogos.periodos = periodos_panorama();
    if (!corte) {
        // Nothing sold yet: no period to compare, and the stories say where to begin.
        m.sin_ventas = true;
        m.titular = {estado_datos::TEXTO_SIN_VENTAS, "", ""};
        m.historias = {estado_datos::TEXTO_SIN_VENTAS, "", "", ""};
        m.decisiones.clear();
    }
    return m;
}

}  // namespace core::servicios::resultados_panorama_v1

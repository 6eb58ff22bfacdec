#include "core/servicios/resumen/resumen.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/almacen/database.hpp"
#include "core/forecast/audit_store.hpp"
#include "core/forecast/pertenencia.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/json.hpp"
#include "core/plataforma/texto.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/gestion_previa.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::resumen {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;

namespace {

constexpr const char* CLAVE_DOCUMENTO =
    "CAST(v.cliente_id_orbel AS TEXT) || ':' || date(v.fecha) || ':' || "
    "COALESCE(NULLIF(TRIM(v.documento),''), 'linea-' || CAST(v.venta_id AS TEXT))";

double real_de(const Valor& v) { return pf::real_desde_valor(v).value_or(0.0); }
std::int64_t entero_de(const Valor& v) { return lr::entero(v).value_or(0); }
std::string texto_de(const Valor& v) {
    if (pf::es_nulo(v)) return {};
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return pf::texto_valor(v);
}

// "YYYY-M-D" with one or two digits for month and day, as the custom range
// arrives from a date field or a console argument.
Fecha fecha_del_rango(const std::string& texto) {
    const auto invalida = [&] { return pf::no_es_fecha(texto); };
    std::size_t i = 0;
    auto numero = [&](std::size_t min, std::size_t max) {
        std::size_t inicio = i;
        int valor = 0;
        while (i < texto.size() && std::isdigit(static_cast<unsigned char>(texto[i])) && i - inicio < max)
            valor = valor * 10 + (texto[i++] - '0');
        if (i - inicio < min) throw invalida();
        return valor;
    };
    const int anio = numero(4, 4);
    if (i >= texto.size() || texto[i++] != '-') throw invalida();
    const int mes = numero(1, 2);
    if (i >= texto.size() || texto[i++] != '-') throw invalida();
    const int dia = numero(1, 2);
    if (i != texto.size() || mes < 1 || mes > 12 || dia < 1) throw invalida();
    const std::chrono::year_month_day ymd{std::chrono::year{anio}, std::chrono::month{unsigned(mes)},
                                          std::chrono::day{unsigned(dia)}};
    if (!ymd.ok()) throw invalida();
    return Fecha(anio, unsigned(mes), unsigned(dia));
}

std::optional<std::string> primer_texto(SQLite::Database& con, const std::string& sql) {
    SQLite::Statement st(con, sql);
    if (!st.executeStep() || st.getColumn(0).isNull()) return std::nullopt;
    return st.getColumn(0).getString();
}

// Everything the summary takes from the lines of one period, gathered in one
// pass over them: the measure, the groups of the rankings and the trend, the
// sellers and the clients with a line in the period.
struct Suma {
    double ventas = 0, unidades = 0, utilidad = 0;
    costo_agrupado::CostoLineas costos;
};
struct Agregado {
    Medida medida;
    std::unordered_map<std::int64_t, Suma> por_cliente, por_producto;
    std::map<std::string, double> por_mes, por_vendedor;
    std::unordered_set<std::int64_t> clientes_periodo;
};

// The running sum of a text key: consecutive lines mostly share it (a month,
// a seller), so the last bucket is kept at hand.
class SumaPorTexto {
public:
    explicit SumaPorTexto(std::map<std::string, double>& destino) : destino_(destino) {}
    void sumar(const char* clave, double valor) {
        if (!actual_ || ultima_ != clave) {
            ultima_ = clave;
            actual_ = &destino_[ultima_];
        }
        *actual_ += valor;
    }

private:
    std::map<std::string, double>& destino_;
    std::string ultima_;
    double* actual_ = nullptr;
};

Agregado agregar_periodo(SQLite::Database& con, const std::string& cond, const std::vector<Valor>& params,
                         bool con_vendedor) {
    SQLite::Statement st(con, std::string("SELECT v.venta_id, v.cliente_id_orbel, v.producto_id_orbel, date(v.fecha), "
                                          "strftime('%Y-%m', v.fecha), v.tratamiento_movimiento = 'VENTA', "
                                          "COALESCE(NULLIF(TRIM(v.documento),''), ''), ") +
                                  (con_vendedor ? "TRIM(COALESCE(v.vendedor,''))" : "''") +
                                  ", v.cantidad, v.venta_neta, v.costo_total FROM ventas v WHERE " + cond);
    lr::enlazar_todos(st, params);
    Agregado a;
    std::unordered_set<std::int64_t> clientes_venta;
    std::unordered_set<std::string> documentos;
    SumaPorTexto por_mes(a.por_mes), por_vendedor(a.por_vendedor);
    double ventas = 0, utilidad = 0;
    costo_agrupado::CostoLineas costos;
    std::string clave;
    while (st.executeStep()) {
        const std::int64_t cliente = st.getColumn(1).getInt64();
        const std::int64_t producto = st.getColumn(2).getInt64();
        const bool es_venta = st.getColumn(5).getInt() != 0;
        const auto neta_col = st.getColumn(9), costo_col = st.getColumn(10), cantidad_col = st.getColumn(8);
        const double neta = neta_col.isNull() ? 0.0 : neta_col.getDouble();
        const double cantidad = cantidad_col.isNull() ? 0.0 : cantidad_col.getDouble();
        const double margen_linea = neta - (costo_col.isNull() ? 0.0 : costo_col.getDouble());
        ventas += neta;
        utilidad += margen_linea;
        costos.contar(!costo_col.isNull(), neta);
        a.clientes_periodo.insert(cliente);
        if (es_venta) {
            clientes_venta.insert(cliente);
            // The document key: client, day and number, or the line itself without a number.
            clave = std::to_string(cliente);
            clave += ':';
            clave += st.getColumn(3).getText();
            clave += ':';
            const char* documento = st.getColumn(6).getText();
            if (*documento == '\0') {
                clave += "linea-";
                clave += std::to_string(st.getColumn(0).getInt64());
            } else {
                clave += documento;
            }
            documentos.insert(clave);
        }
        Suma& c = a.por_cliente[cliente];
        c.ventas += neta;
        c.utilidad += margen_linea;
        c.costos.contar(!costo_col.isNull(), neta);
        Suma& p = a.por_producto[producto];
        p.ventas += neta;
        p.unidades += cantidad;
        if (!st.getColumn(4).isNull()) por_mes.sumar(st.getColumn(4).getText(), neta);
        const char* vendedor = st.getColumn(7).getText();
        if (*vendedor != '\0') por_vendedor.sumar(vendedor, neta);
    }
    Medida& m = a.medida;
    m.ventas = ventas;
    m.clientes = static_cast<std::int64_t>(clientes_venta.size());
    m.costos = costos;
    if (!documentos.empty()) m.ticket = ventas / static_cast<double>(documentos.size());
    m.utilidad = costos.publicar(utilidad);
    m.margen = costos.margen_pct(utilidad, ventas);
    return a;
}

// id -> (name, category) of the clients or products.
std::map<std::int64_t, std::pair<std::string, std::string>> nombres(SQLite::Database& con, const std::string& sql) {
    std::map<std::int64_t, std::pair<std::string, std::string>> salida;
    SQLite::Statement st(con, sql);
    while (st.executeStep())
        salida[st.getColumn(0).getInt64()] = {st.getColumn(1).getString(), st.getColumn(2).getString()};
    return salida;
}

// The first `n` of a list by a value, highest first; equal values keep the list's order.
template <class T, class Valor_>
void primeros(std::vector<T>& filas, Valor_ valor, std::size_t n) {
    std::stable_sort(filas.begin(), filas.end(), [&](const T& x, const T& y) { return valor(x) > valor(y); });
    if (filas.size() > n) filas.resize(n);
}

void ordenar_rankings(const Agregado& ag, const std::map<std::int64_t, std::pair<std::string, std::string>>& productos,
                      const std::map<std::int64_t, std::pair<std::string, std::string>>& clientes,
                      ResumenComercial& r) {
    // Lines of a product or client missing from its master are left out, as an inner join would.
    // Groups in id order, so equal values keep a stable order.
    const auto en_orden = [](const std::unordered_map<std::int64_t, Suma>& m) {
        std::vector<std::pair<std::int64_t, Suma>> v(m.begin(), m.end());
        std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        return v;
    };
    std::map<std::string, FilaCategoria> por_categoria;
    for (const auto& [id, suma] : en_orden(ag.por_producto)) {
        const auto it = productos.find(id);
        if (it == productos.end()) continue;
        r.productos.push_back({it->second.first, suma.unidades, suma.ventas});
        FilaCategoria& c = por_categoria[it->second.second];
        c.nombre = it->second.second;
        c.ventas += suma.ventas;
        c.unidades += suma.unidades;
    }
    for (auto& [nombre, fila] : por_categoria) r.categorias.push_back(fila);
    for (const auto& [id, suma] : en_orden(ag.por_cliente)) {
        const auto it = clientes.find(id);
        if (it == clientes.end()) continue;
        r.clientes.push_back({it->second.first, suma.ventas});
        if (suma.costos.completo()) r.rentables.push_back({it->second.first, suma.utilidad});
    }
    primeros(
        r.productos, [](const FilaProducto& f) { return f.ventas; }, 7);
    primeros(
        r.categorias, [](const FilaCategoria& f) { return f.ventas; }, 7);
    primeros(
        r.clientes, [](const FilaCliente& f) { return f.ventas; }, 7);
    primeros(
        r.rentables, [](const FilaRentable& f) { return f.utilidad; }, 7);
    for (const auto& [mes, venta] : ag.por_mes) r.tendencia.push_back({mes, venta});
}

PronosticoOficial solo_nota(std::string nota) {
    PronosticoOficial p;
    p.nota = std::move(nota);
    return p;
}

// The newest publication of the store on `base` (the folder's audit may hold
// another store's, which are not this one's forecast).
PronosticoOficial leer_pronostico(const std::filesystem::path& ruta, SQLite::Database& base,
                                  const std::string& mes_actual) {
    if (!std::filesystem::exists(ruta)) return solo_nota(PRONOSTICO_SIN_ARCHIVO);
    try {
        auto con = core::sqlite_context::abrir_lector(ruta, ESPERA_PRONOSTICO_MS);
        const auto ajenos = core::forecast::pertenencia::ajenos(core::forecast::pertenencia::cierres(con, base, 1));
        const bool con_cierre = lr::columnas(con, "forecast_runs").count("closure_id") > 0;
        SQLite::Statement pub(con, std::string("SELECT p.run_id, p.target, p.class AS clase, p.published_at, "
                                               "r.issue_at, r.version, ") +
                                       (con_cierre ? "r.closure_id" : "NULL") +
                                       " FROM forecast_publications p JOIN forecast_runs r ON r.run_id = p.run_id "
                                       "WHERE p.empresa_id = 1 ORDER BY p.target DESC, p.published_at DESC");
        bool hallada = false;
        while (!hallada && pub.executeStep())
            hallada = pub.getColumn(6).isNull() || ajenos.count(pub.getColumn(6).getInt64()) == 0;
        if (!hallada) return solo_nota(PRONOSTICO_SIN_PUBLICACION);
        const std::int64_t run_id = pub.getColumn(0).getInt64();
        PronosticoOficial p;
        p.mes = pub.getColumn(1).getString();
        const std::string emision = pub.getColumn(4).getString();
        p.fecha_emision = emision.substr(0, std::min<std::size_t>(10, emision.size()));
        p.version = pub.getColumn(5).getString();
        double importe = 0.0, unidades = 0.0;
        std::int64_t con_importe = 0, con_unidades = 0, productos = 0;
        // The amount and the units are the products' sums, one estimate; the
        // company's own row is read apart, named as PRONÓSTICO names it.
        SQLite::Statement pred(con,
                               "SELECT tipo, payload FROM forecast_predictions WHERE run_id=? AND tipo IN "
                               "('SKU','EMPRESA')");
        pred.bind(1, static_cast<int64_t>(run_id));
        while (pred.executeStep()) {
            const auto payload = pf::leer_json(pred.getColumn(1).getString());
            if (!payload.is_object()) throw pf::ErrorValor("la predicción de un producto no es un objeto JSON");
            if (pred.getColumn(0).getString() == "EMPRESA") {
                if (const auto it = payload.find("unidades"); it != payload.end() && it->is_number())
                    p.unidades_empresa = it->get<double>();
                continue;
            }
            ++productos;
            // Numbers only: booleans, texts and nulls carry no estimate.
            const auto sumar = [&](const char* clave, double& suma, std::int64_t& n) {
                const auto it = payload.find(clave);
                if (it != payload.end() && it->is_number()) {
                    suma += it->get<double>();
                    ++n;
                }
            };
            sumar("importe", importe, con_importe);
            sumar("unidades", unidades, con_unidades);
        }
        p.importe = importe;
        p.unidades = unidades;
        p.con_importe = con_importe;
        p.con_unidades = con_unidades;
        p.productos = productos;
        p.estado = *p.mes < mes_actual ? "Histórico" : (*p.mes == mes_actual ? "Mes en curso" : "Mes futuro");
        p.nota = NOTA_PRONOSTICO;
        return p;
    } catch (const std::exception& e) {
        return solo_nota(std::string(PREFIJO_PRONOSTICO) + pf::explicar(e));
    }
}

}  // namespace

Dias dias_desde_texto(const std::string& texto) {
    if (const auto n = pf::entero_desde_texto(texto)) return *n;
    return texto;
}

Fuentes Fuentes::predeterminadas() {
    Fuentes f;
    f.seguimientos = [](std::int64_t empresa) { return seguimiento_panel::consultar_seguimientos(empresa); };
    f.cierre = [](const std::filesystem::path& db, std::int64_t empresa, const std::string& mes,
                  const std::string& vendedor) {
        return cierre_orientativo_v1::calcular_cierre_mensual(db, empresa, mes, vendedor);
    };
    f.mes_actual = [] { return pf::clave_mes(pf::hoy_local()); };
    return f;
}

std::pair<std::string, std::vector<Valor>> periodo_condicion(const std::string& inicio, const std::string& fin,
                                                             const Filtros& filtros, bool por_indice) {
    std::string sql =
        "v.empresa_id = ? AND date(v.fecha) BETWEEN date(?) AND date(?) AND v.tratamiento_movimiento IN ('VENTA', "
        "'AJUSTE')";
    std::vector<Valor> params{Valor{std::int64_t{1}}, Valor{inicio}, Valor{fin}};
    if (!filtros.vendedor.empty()) {
        sql += " AND TRIM(COALESCE(v.vendedor,'')) = ?";
        params.emplace_back(filtros.vendedor);
    }
    if (!filtros.cliente.empty()) {
        sql += " AND CAST(v.cliente_id_orbel AS TEXT) = ?";
        params.emplace_back(filtros.cliente);
    }
    if (!filtros.categoria.empty()) {
        sql +=
            " AND EXISTS (SELECT 1 FROM productos px WHERE px.producto_id_orbel=v.producto_id_orbel AND "
            "COALESCE(NULLIF(TRIM(px.categoria),''),'SIN CATEGORÍA') = ?)";
        params.emplace_back(filtros.categoria);
    }
    const auto desde = pf::fecha_desde_iso(inicio), hasta = pf::fecha_desde_iso(fin);
    if (por_indice && desde && hasta) {
        sql += " AND v.fecha >= ? AND v.fecha < ?";
        params.emplace_back(pf::texto_iso(*desde));
        params.emplace_back(pf::texto_iso(*hasta + 1));
    }
    return {std::move(sql), std::move(params)};
}

std::vector<Registro> consulta_tabla(SQLite::Database& conexion, const std::string& sql,
                                     const std::vector<Valor>& parametros) {
    SQLite::Statement st(conexion, sql);
    lr::enlazar_todos(st, parametros);
    return lr::filas(st);
}

Medida medir(SQLite::Database& conexion, const std::string& cadena_where, const std::vector<Valor>& params) {
    const std::string sql =
        std::string(
            "SELECT COALESCE(SUM(v.venta_neta),0) AS ventas, "
            "COUNT(DISTINCT CASE WHEN v.tratamiento_movimiento='VENTA' THEN v.cliente_id_orbel END) AS clientes, "
            "COUNT(DISTINCT CASE WHEN v.tratamiento_movimiento='VENTA' THEN ") +
        CLAVE_DOCUMENTO +
        " END) AS documentos, "
        "SUM(CASE WHEN " +
        costo_agrupado::sql_sin_costo("v") +
        " THEN 1 ELSE 0 END) AS sin_costo, "
        "SUM(CASE WHEN " +
        costo_agrupado::sql_con_costo("v") +
        " THEN 1 ELSE 0 END) AS con_costo, "
        "SUM(COALESCE(v.venta_neta,0) - COALESCE(v.costo_total,0)) AS utilidad "
        "FROM ventas v WHERE " +
        cadena_where;
    const auto filas = consulta_tabla(conexion, sql, params);
    Medida m;
    if (filas.empty()) return m;
    const Registro& f = filas.front();
    m.ventas = real_de(f["ventas"]);
    m.clientes = entero_de(f["clientes"]);
    const std::int64_t documentos = entero_de(f["documentos"]);
    m.costos.sin_costo = entero_de(f["sin_costo"]);
    m.costos.con_costo = entero_de(f["con_costo"]);
    if (documentos > 0) m.ticket = m.ventas / static_cast<double>(documentos);
    m.utilidad = m.costos.publicar(real_de(f["utilidad"]));
    m.margen = m.costos.margen_pct(real_de(f["utilidad"]), m.ventas);
    return m;
}

std::pair<Fecha, Fecha> resolver_periodo(const Dias& dias, const Filtros& filtros, Fecha corte,
                                         std::optional<Fecha> primera) {
    if (!filtros.inicio.empty() && !filtros.fin.empty()) {
        const Fecha inicio = fecha_del_rango(filtros.inicio);
        Fecha fin = fecha_del_rango(filtros.fin);
        if (inicio > fin) throw pf::ErrorValor(ERROR_RANGO_INVERTIDO);
        if (inicio > corte) throw pf::ErrorValor(ERROR_RANGO_TRAS_CORTE);
        return {inicio, std::min(fin, corte)};
    }
    const auto* texto = std::get_if<std::string>(&dias);
    if (texto && *texto == "mes") return {Fecha(corte.anio(), corte.mes(), 1), corte};
    if (texto && *texto == "trimestre") return {Fecha(corte.anio(), (corte.mes() - 1) / 3 * 3 + 1, 1), corte};
    if (texto && *texto == "anio") return {Fecha(corte.anio(), 1, 1), corte};
    // A positive count of days ending at the cut; 0, a negative count and
    // any other text read the whole history.
    if (const auto* n = std::get_if<std::int64_t>(&dias); n && *n > 0)
        return {corte - static_cast<std::int32_t>(std::min<std::int64_t>(*n - 1, 3'000'000)), corte};
    return {primera.value_or(corte), corte};
}

std::pair<Fecha, Fecha> periodo_anterior(Fecha inicio, Fecha fin) {
    const Fecha fin_anterior = inicio - 1;
    return {fin_anterior - (fin - inicio), fin_anterior};
}

Actividad medir_actividad(const seguimiento_panel::VistaSeguimiento& vista, const std::string& inicio,
                          const std::string& fin, const calendario_datos::CalendarioDatos* calendario,
                          std::optional<Fecha> hoy) {
    Actividad a;
    a.actuales = static_cast<std::int64_t>(vista.actuales.size());
    std::map<std::string, std::int64_t> estados;
    std::int64_t abiertas = 0;
    for (const auto& tarea : vista.actuales) {
        std::string estado = pf::mayusculas(texto_de(tarea["estado"]));
        if (estado.empty()) estado = "PENDIENTE";
        const bool abierta = !vocabulario_casos::estado_de_cierre(Valor{estado});
        if (abierta) ++abiertas;
        if (abierta && hoy && seguimiento_vista_base_v1::_estado_visible(tarea, *hoy) == "VENCIDA") estado = "VENCIDA";
        ++estados[estado];
    }
    a.abiertas = abiertas;
    a.estados.assign(estados.begin(), estados.end());
    // The team's managements are one answer (`gestion_previa::es_gestion`):
    // DORVA's closures by an imported sale and a person's word on one are
    // told apart, and neither is a management nor gives its client attention.
    std::int64_t gestiones = 0, automaticas = 0, palabras = 0;
    std::set<std::string> clientes;
    for (const auto& r : vista.historial) {
        std::string fecha;
        if (!calendario) fecha = texto_de(r["fecha"]).substr(0, 10);
        else if (const auto dia = calendario->dia(calendario_datos::movimiento_de_historial(r)))
            fecha = pf::texto_iso(*dia);
        if (fecha.empty() || fecha < inicio || fecha > fin) continue;
        if (gestion_previa::es_del_sistema(r["usuario"], r["origen"])) {
            ++automaticas;
            continue;
        }
        if (r[seguimiento_panel::PALABRA_SOBRE_CIERRE] == Valor{std::int64_t{1}}) {
            ++palabras;
            continue;
        }
        if (!gestion_previa::es_gestion(r["usuario"], r["origen"], r["tipo_contacto"], r["estado"])) continue;
        ++gestiones;
        if (const Valor& cliente = r["cliente_id_orbel"]; !pf::es_nulo(cliente)) clientes.insert(texto_de(cliente));
    }
    a.gestiones = gestiones;
    a.clientes_atendidos = static_cast<std::int64_t>(clientes.size());
    a.automaticas = automaticas;
    a.palabras = palabras;
    if (!pf::es_nulo(vista.corte)) a.corte = texto_de(vista.corte);
    a.nota = NOTA_ACTIVIDAD;
    return a;
}

Abiertos abiertos(std::int64_t empresa_id) {
    Abiertos r;
    const auto db = core::database::DB_PATH();
    if (!std::filesystem::exists(db)) return r;
    auto con = core::sqlite_context::abrir_lector(db, ESPERA_COMERCIAL_MS);
    core::sqlite_context::Transaccion lectura(con);
    const auto casos = ciclo_casos::casos_abiertos(con, empresa_id);
    std::set<std::int64_t> clientes;
    for (const auto& c : casos) clientes.insert(c.cliente_id_orbel);
    r.casos = static_cast<std::int64_t>(casos.size());
    r.clientes = static_cast<std::int64_t>(clientes.size());
    return r;
}

ResumenComercial leer_resumen(const Dias& dias, const Filtros& filtros, const Fuentes& fuentes) {
    ResumenComercial r;
    const auto db = core::database::DB_PATH();
    if (!std::filesystem::exists(db)) {
        r.aviso = AVISO_SIN_BASE;
        r.sin_ventas = true;
        return r;
    }
    auto con = core::sqlite_context::abrir_lector(db, ESPERA_COMERCIAL_MS);
    // One snapshot for every figure of the store's own tables.
    core::sqlite_context::Transaccion lectura(con);

    const auto tablas = lr::tablas(con);
    if (!tablas.count("clientes") || !tablas.count("ventas") || !tablas.count("productos")) {
        r.aviso = AVISO_SIN_TABLAS;
        r.sin_ventas = true;
        return r;
    }
    // The latest and the earliest day through the (empresa_id, fecha) index:
    // dates are stored as ISO text, so their text order is the date order.
    const auto corte_texto = primer_texto(con,
                                          "SELECT date(fecha) FROM ventas WHERE empresa_id=1 AND "
                                          "tratamiento_movimiento='VENTA' ORDER BY fecha DESC LIMIT 1");
    const auto corte = corte_texto ? pf::fecha_desde_iso(*corte_texto) : std::nullopt;
    if (!corte) {
        r.aviso = AVISO_SIN_VENTAS;
        r.sin_ventas = true;
        return r;
    }

    // Catalogues of the filter selectors (not restricted to company 1).
    const bool con_vendedor = lr::columnas(con, "ventas").count("vendedor") > 0;
    Opciones opciones;
    if (con_vendedor)
        for (const auto& f : consulta_tabla(con,
                                            "SELECT DISTINCT TRIM(vendedor) AS v FROM ventas WHERE empresa_id=1 AND "
                                            "TRIM(COALESCE(vendedor,''))<>'' ORDER BY 1",
                                            {}))
            opciones.vendedores.push_back(texto_de(f["v"]));
    for (const auto& f : consulta_tabla(con,
                                        "SELECT DISTINCT COALESCE(NULLIF(TRIM(categoria),''),'SIN CATEGORÍA') AS c "
                                        "FROM productos ORDER BY 1",
                                        {}))
        opciones.categorias.push_back(texto_de(f["c"]));
    for (const auto& f : consulta_tabla(con,
                                        "SELECT cliente_id_orbel AS id, COALESCE(NULLIF(TRIM(razon_social),''),"
                                        "'SIN NOMBRE') AS nombre FROM clientes ORDER BY nombre",
                                        {}))
        opciones.clientes.push_back({entero_de(f["id"]), texto_de(f["nombre"])});
    r.opciones = std::move(opciones);
    r.filtros_activos = filtros.comerciales();

    std::optional<Fecha> primera;
    if (const auto t = primer_texto(con,
                                    "SELECT date(fecha) FROM ventas WHERE empresa_id=1 AND "
                                    "tratamiento_movimiento IN ('VENTA','AJUSTE') ORDER BY fecha LIMIT 1"))
        primera = pf::fecha_desde_iso(*t);
    const auto [inicio, fin] = resolver_periodo(dias, filtros, *corte, primera);
    const std::string ini = pf::texto_iso(inicio), fn = pf::texto_iso(fin);
    r.fecha = pf::texto_iso(*corte);
    // Managements and assignments fall on the data's calendar, which also
    // says whether the data is current and so how old it reads.
    const auto calendario = calendario_datos::leer_calendario(con, 1);
    r.dias_desde_corte = calendario.dias_desde_corte(*corte, pf::hoy_local());
    r.inicio = ini;
    r.fin = fn;

    // A period that starts after the first sale is read through the date
    // index; the whole history is cheaper as one plain scan.
    const bool por_indice = !primera || inicio > *primera;
    const auto [cond, params] = periodo_condicion(ini, fn, filtros, por_indice);
    Agregado ag = agregar_periodo(con, cond, params, con_vendedor);
    Kpis k;
    static_cast<Medida&>(k) = ag.medida;
    // New clients: a first VENTA ever inside the period, and a line of the period and filters.
    SQLite::Statement primeras(con,
                               "SELECT cliente_id_orbel FROM ventas WHERE empresa_id=1 AND "
                               "tratamiento_movimiento='VENTA' GROUP BY cliente_id_orbel HAVING MIN(date(fecha)) "
                               "BETWEEN date(?) AND date(?)");
    primeras.bind(1, ini);
    primeras.bind(2, fn);
    while (primeras.executeStep())
        if (ag.clientes_periodo.count(primeras.getColumn(0).getInt64())) ++k.nuevos;
    r.kpis = k;

    const auto [ini_ant, fin_ant] = periodo_anterior(inicio, fin);
    const auto [cond_ant, params_ant] =
        periodo_condicion(pf::texto_iso(ini_ant), pf::texto_iso(fin_ant), filtros, true);
    r.anterior = medir(con, cond_ant, params_ant);

    const auto nombres_productos = nombres(con,
                                           "SELECT producto_id_orbel, COALESCE(NULLIF(TRIM(producto),''),'SIN "
                                           "NOMBRE'), COALESCE(NULLIF(TRIM(categoria),''),'SIN CATEGORÍA') FROM "
                                           "productos");
    const auto nombres_clientes = nombres(con,
                                          "SELECT cliente_id_orbel, COALESCE(NULLIF(TRIM(razon_social),''),'SIN "
                                          "NOMBRE'), '' FROM clientes");
    ordenar_rankings(ag, nombres_productos, nombres_clientes, r);
    // The trend's months the period holds in part say which days: the first
    // one when the period starts after its first day, the last one when its
    // sales stop before its end (a month whose loads hold all its sales is whole).
    if (!r.tendencia.empty()) {
        if (FilaTendencia& f = r.tendencia.front(); inicio.dia() > 1 && f.mes == pf::clave_mes(inicio)) {
            f.desde = ini;
            f.hasta = pf::texto_iso(std::min(fin, pf::fin_de_mes(inicio)));
        }
        FilaTendencia& u = r.tendencia.back();
        if (u.mes == pf::clave_mes(fin) && fin < pf::fin_de_mes(fin) &&
            !calendario.estado_mes(pf::fin_de_mes(fin), pf::hoy_local(), *corte).completo) {
            if (!u.desde) u.desde = pf::texto_iso(std::max(inicio, Fecha(fin.anio(), fin.mes(), 1)));
            u.hasta = fn;
        }
    }

    Equipo eq;
    if (con_vendedor) {
        std::vector<std::pair<std::string, double>> vendedores(ag.por_vendedor.begin(), ag.por_vendedor.end());
        std::stable_sort(vendedores.begin(), vendedores.end(),
                         [](const auto& x, const auto& y) { return x.second > y.second; });
        if (vendedores.size() > 8) vendedores.resize(8);
        for (auto& [nombre, venta] : vendedores) eq.vendedores_ventas.push_back({nombre, venta});
        eq.personas_ventas = static_cast<std::int64_t>(ag.por_vendedor.size());
    }
    const bool con_asignaciones = tablas.count("equipo_asignaciones") > 0;
    // A person's tasks are the open cases they hold, by the one answer of who
    // holds a case (`ciclo_casos`): the owner in force of an open case (a
    // walk-in label's case is no case, and a closed one no task).
    const ciclo_casos::LectorCasos casos(con, 1);
    const auto duenos = ciclo_casos::responsables_de_episodios(con, casos);
    const std::vector<ciclo_casos::CasoAbierto> abiertos_ahora =
        ciclo_casos::casos_abiertos(con, casos, std::nullopt, &duenos);
    std::map<std::string, std::int64_t> asignadas_por_responsable;
    std::int64_t asignaciones_vigentes = 0;
    if (con_asignaciones) {
        for (const auto& c : abiertos_ahora)
            if (const auto it = duenos.find(c.clave); it != duenos.end()) {
                ++asignadas_por_responsable[it->second];
                ++asignaciones_vigentes;
            }
    }
    if (con_asignaciones) {
        for (const auto& [nombre, asignadas] : asignadas_por_responsable)
            eq.responsables.push_back({nombre, asignadas});
        // Most tasks first; equal counts by name.
        std::stable_sort(eq.responsables.begin(), eq.responsables.end(),
                         [](const auto& x, const auto& y) { return x.asignadas > y.asignadas; });
        eq.personas_asignadas = static_cast<std::int64_t>(eq.responsables.size());
    }
    r.equipo = std::move(eq);

    // Activity: its own failure note, the read goes on.
    try {
        // Managements and assignments fall on their days (`calendario_datos`):
        // those made between two loads of a past export belong to the second
        // one's days, on current data each is its own.
        // The month, quarter or year of the cut, and the days chosen, count
        // the managements of the results period of the same days: the one
        // value the period home builds (`resultados_periodos::Periodo`), the
        // managements made in the cut's month after the cut too.
        // A span counted back from the cut (the last n days, the whole
        // history) counts the team's work to the calendar's today, as "Mes
        // actual" does, while its sales end at the cut: as many days of
        // managements back from today.
        const auto* texto_dias = std::get_if<std::string>(&dias);
        const bool elegidas = !filtros.inicio.empty() && !filtros.fin.empty();
        const bool mes_del_corte =
            texto_dias && (*texto_dias == "mes" || *texto_dias == "trimestre" || *texto_dias == "anio") && !elegidas;
        const auto* n_dias = std::get_if<std::int64_t>(&dias);
        const bool dias_contados = !elegidas && !mes_del_corte && n_dias && *n_dias > 0;
        const Fecha hoy = pf::hoy_local();
        namespace rp = resultados_periodos;
        Fecha ini_actividad = inicio, fin_actividad = rp::gestiones_hasta_hoy(calendario, fin, *corte, hoy);
        if (elegidas || mes_del_corte) {
            const rp::Periodo periodo =
                elegidas ? rp::_resolver_periodo(calendario, corte, std::string("PERSONALIZADO"),
                                                 Valor{pf::texto_iso(fecha_del_rango(filtros.inicio))},
                                                 Valor{pf::texto_iso(fecha_del_rango(filtros.fin))})
                         : rp::_resolver_periodo(calendario, corte,
                                                 std::string(*texto_dias == "anio"        ? "YTD"
                                                             : *texto_dias == "trimestre" ? "TRIMESTRE_CORTE"
                                                                                          : "MES_CORTE"));
            ini_actividad = periodo.gestiones_desde.value_or(inicio);
            fin_actividad = periodo.gestiones_hasta.value_or(fin);
        } else if (dias_contados) {
            ini_actividad = inicio + (fin_actividad - fin);
        }
        const std::string fn_actividad = pf::texto_iso(fin_actividad);
        if (fin_actividad != fin) r.gestiones_hasta = fn_actividad;
        if (ini_actividad != inicio) r.gestiones_desde = pf::texto_iso(ini_actividad);
        // By the state the board shows each task in today (the clock's, as the board reads it).
        Actividad a = medir_actividad(fuentes.seguimientos(1), pf::texto_iso(ini_actividad), fn_actividad, &calendario,
                                      pf::hoy_local());
        // The open cases are the one count every screen shows, not the
        // board's own tasks (a case a person works that the run lacks is open).
        a.abiertas = static_cast<std::int64_t>(abiertos_ahora.size());
        if (con_asignaciones) {
            a.asignaciones_actuales = asignaciones_vigentes;
            std::int64_t en_periodo = 0;
            // Each assignment's day as it recorded it (an older store's, from
            // its time); a walk-in label's, which an older store may hold, is
            // no one's task and no assignment of the period.
            const bool con_dia = calendario_datos::guarda_orden(con, "equipo_asignaciones");
            for (const auto& f :
                 consulta_tabla(con,
                                "SELECT " + calendario_datos::columnas_orden(con_dia, "a") +
                                    "a.fecha_registro, c.razon_social cliente FROM equipo_asignaciones a "
                                    "LEFT JOIN oportunidades o ON o.oportunidad_id=a.oportunidad_id "
                                    "LEFT JOIN clientes c ON c.cliente_id_orbel=o.cliente_id_orbel "
                                    "WHERE a.empresa_id=1 AND a.accion='ASIGNAR'",
                                {}))
                if (const auto dia = calendario.dia(calendario_datos::movimiento(f["fecha_registro"], Valor{}, Valor{},
                                                                                 f["carga_previa_id"], f["dia_datos"]));
                    dia && *dia >= ini_actividad && *dia <= fin_actividad &&
                    clientes_gestionables::es_cliente_gestionable(f["cliente"]))
                    ++en_periodo;
            a.asignaciones_periodo = en_periodo;
        }
        r.actividad = std::move(a);
    } catch (const std::exception& e) {
        if (pf::es_dano(e)) throw;  // the store's damage is no missing section
        Actividad a;
        a.nota = std::string(PREFIJO_ACTIVIDAD) + pf::explicar(e);
        r.actividad = std::move(a);
    }

    r.pronostico_oficial = leer_pronostico(db.parent_path() / std::string(core::forecast::audit_store::ARCHIVO), con,
                                           fuentes.mes_actual());

    try {
        // The month of the cut, whatever the period: the one OBJETIVOS opens
        // on (the month of the latest sale), so that the card and OBJETIVOS
        // read one month. A month with no sale loaded yet is no card of its own.
        r.escenario =
            fuentes.cierre(db, 1, objetivos_ritmo_v1::meses_objetivos(con, 1, pf::hoy_local()).inicial, "TODOS");
    } catch (const std::exception& e) {
        if (pf::es_dano(e)) throw;
        CierreMensual c;
        c.disponible = false;
        c.nota = std::string(cierre_orientativo_v1::PREFIJO_NO_DISPONIBLE) + pf::explicar(e);
        r.escenario = std::move(c);
    }

    if (const std::string aviso = k.costos.aviso(); !aviso.empty()) r.aviso = aviso;
    return r;
}

void imprimir_resumen(const ResumenComercial& r) {
    const auto opt_dinero = [](const std::optional<double>& v) { return pf::dinero(v); };
    if (!r.fecha) {
        pf::imprimir(r.aviso);
        return;
    }
    const std::string edad = calendario_datos::texto_antiguedad(r.dias_desde_corte);
    pf::imprimir("Corte " + *r.fecha + edad + " · periodo " + r.inicio.value_or("—") + " a " + r.fin.value_or("—") +
                 (r.gestiones_hasta || r.gestiones_desde
                      ? " · gestiones " + r.gestiones_desde.value_or(r.inicio.value_or("—")) + " a " +
                            r.gestiones_hasta.value_or(r.fin.value_or("—"))
                      : "") +
                 (r.filtros_activos ? " · filtros comerciales en ventas" : ""));
    if (!r.aviso.empty()) pf::imprimir(r.aviso);
    const auto medida = [&](const std::string& titulo, const Medida& m) {
        // A profit or margin its lines cannot back is "—" with their reason.
        const std::string razon = m.costos.razon();
        const auto con_razon = [&](std::string v) { return v == "—" && !razon.empty() ? v + " (" + razon + ")" : v; };
        pf::imprimir(titulo + ": ventas " + pf::dinero(m.ventas) + " | clientes " + pf::miles_entero(m.clientes) +
                     " | ticket " + opt_dinero(m.ticket) + " | utilidad " + con_razon(opt_dinero(m.utilidad)) +
                     " | margen " + con_razon(pf::porcentaje(m.margen)) + " | sin costo " +
                     std::to_string(m.costos.sin_costo));
    };
    if (r.kpis) {
        medida("Periodo", *r.kpis);
        pf::imprimir("Clientes nuevos: " + pf::miles_entero(r.kpis->nuevos));
    }
    if (r.anterior) medida("Periodo anterior", *r.anterior);
    pf::imprimir("Tendencia:");
    for (const auto& t : r.tendencia) pf::imprimir("  " + t.mes + " | " + pf::dinero(t.venta));
    pf::imprimir("Categorías:");
    for (const auto& c : r.categorias)
        pf::imprimir("  " + c.nombre + " | " + pf::dinero(c.ventas) + " | " + pf::miles(c.unidades, 0) + " u.");
    pf::imprimir("Clientes:");
    for (const auto& c : r.clientes) pf::imprimir("  " + c.nombre + " | " + pf::dinero(c.ventas));
    pf::imprimir("Clientes por utilidad:");
    for (const auto& c : r.rentables) pf::imprimir("  " + c.nombre + " | " + pf::dinero(c.utilidad));
    pf::imprimir("Productos:");
    for (const auto& p : r.productos)
        pf::imprimir("  " + p.nombre + " | " + pf::miles(p.unidades, 0) + " u. | " + pf::dinero(p.ventas));
    if (r.equipo) {
        pf::imprimir("Vendedores con ventas: " + std::to_string(r.equipo->personas_ventas));
        for (const auto& v : r.equipo->vendedores_ventas) pf::imprimir("  " + v.nombre + " | " + pf::dinero(v.venta));
        pf::imprimir("Responsables con tareas: " + std::to_string(r.equipo->personas_asignadas));
        for (const auto& v : r.equipo->responsables)
            pf::imprimir("  " + v.nombre + " | " + pf::cantidad(v.asignadas, "tarea", "tareas"));
    }
    if (r.actividad) {
        const auto& a = *r.actividad;
        const auto n = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("—"); };
        if (a.actuales)
            pf::imprimir("Actividad: tareas " + n(a.actuales) + " | abiertas " + n(a.abiertas) + " | gestiones " +
                         n(a.gestiones) + " | clientes atendidos " + n(a.clientes_atendidos) + " | automáticas " +
                         n(a.automaticas) + " | palabras sobre cierres " + n(a.palabras) + " | asignadas " +
                         n(a.asignaciones_actuales) + " | asignaciones del periodo " + n(a.asignaciones_periodo));
        for (const auto& [estado, cuenta] : a.estados) pf::imprimir("  " + estado + " | " + std::to_string(cuenta));
        pf::imprimir(a.nota);
    }
    if (r.pronostico_oficial) {
        const auto& p = *r.pronostico_oficial;
        if (p.mes)
            pf::imprimir("Pronóstico oficial " + *p.mes + " (" + p.estado.value_or("") + ", emitido " +
                         p.fecha_emision.value_or("") + "): " + opt_dinero(p.importe) + " en " +
                         std::to_string(p.con_importe.value_or(0)) + " de " + std::to_string(p.productos.value_or(0)) +
                         " productos");
        pf::imprimir(p.nota);
    }
    if (r.escenario) {
        const auto& e = *r.escenario;
        // The month's compliance record, as every other reader prints it: the
        // goal holders' sale beside the company's while only some hold a goal,
        // and their extrapolation as the orientative close.
        const bool parcial = e.cumplimiento && e.cumplimiento->parcial;
        if (e.disponible)
            pf::imprimir("Cierre del mes " + e.mes.value_or("") + ": " +
                         (e.cumplimiento ? objetivos_ritmo_v1::texto_cumplimiento(*e.cumplimiento)
                                         : "venta " + opt_dinero(e.venta) + " | meta " + opt_dinero(e.meta)) +
                         " | cierre orientativo" + (parcial ? " con meta " : " ") + opt_dinero(e.cierre));
        pf::imprimir(e.nota);
    }
}

}  // namespace core::servicios::resumen

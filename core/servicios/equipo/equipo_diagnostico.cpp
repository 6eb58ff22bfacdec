/*
 * Compares what clients with an opportunity bought per product in two consecutive 90-day windows
 * ending at the cut, and turns the result into figures and Spanish texts. preparar_v32 copies the
 * model, collects the distinct clients, takes their SKU rows from the shared pass when there is
 * one and otherwise from the batched query in _filas_sku, and lets diagnosticar reduce them to one
 * diagnosis per client. The diagnosis is written onto the opportunities first, because the
 * supervision rows and the top five then copy from those finished rows. Both row sources go
 * through fila_sku, which keeps the derived fields identical.
 */
#include "core/servicios/equipo/equipo_diagnostico.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <unordered_map>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/equipo/equipo_pasada.hpp"

namespace core::servicios::equipo_diagnostico_v32 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace ec = core::servicios::equipo_capas;
namespace eg = core::servicios::equipo_gerencial;
using ec::DiagnosticoProductos;
using pf::Registro;

namespace {

// Attached unchanged to every diagnosis. It states the 90-day blocks and the VENTA filter that
// _filas_sku applies, so a change of window or filter there has to be carried into this wording.
constexpr const char* REGLA =
    "Comparación exclusivamente descriptiva de movimientos VENTA, dos bloques consecutivos de 90 días hasta el "
    "corte. No incluye AJUSTE, cancelaciones excluidas de VENTA ni fechas posteriores. Los descensos por SKU no "
    "prueban motivos ni predicen una recompra. Los descensos brutos pueden exceder la caída neta cuando otros SKU "
    "crecen.";

std::string dinero(double v) { return ec::dinero_entero(v); }

// The cut day of the opportunities: the date in the first ten characters.
pf::Fecha dia_de_corte(const std::string& corte) {
    // Cutting to ten characters lets a timestamp serve as a cut: "2024-06-30 18:00:00" gives
    // 2024-06-30. A text shorter than ten characters is refused whatever the date parser makes of
    // it.
    const auto f = pf::fecha_desde_iso(corte.substr(0, 10));
    if (!f || corte.size() < 10) throw pf::ErrorValor("Fecha de corte no válida: '" + corte + "'");
    return *f;
}

// NULL becomes an empty text, which fila_sku replaces by a label for the product name and leaves
// empty for the SKU.
std::string texto_o(const SQLite::Column& c) { return c.isNull() ? std::string() : c.getString(); }

// Splits a client's rows into falls and rises, ranks them, totals both windows and cross-checks
// the totals before writing any text. With rows going 100 to 60 and 50 to 80, the falls add up to
// 40, the rises to 30, and the net change is 140 - 150 = -10, about -6.67 %. An empty list is
// valid and ends in the no-sales texts.
DiagnosticoProductos diagnosticar(std::int64_t cliente, const std::vector<FilaSku>& filas) {
    DiagnosticoProductos d;
    for (const auto& f : filas) {
        // A change of at most 0.00001 either way goes in neither list, so a floating-point residue
        // is not reported as a fall. Its sales still enter the window totals below.
        if (f.variacion_pesos < -0.00001) d.bajas.push_back(f);
        else if (f.variacion_pesos > 0.00001) d.alzas.push_back(f);
        d.venta_anterior += f.venta_anterior;
        d.venta_actual += f.venta_actual;
    }
    // Deepest fall first: the first entry feeds tabla_breve and the suggested question, the first
    // two feed the summary. Equal falls put the larger earlier sale first and then the lower
    // product id, so the order does not depend on how the rows arrived.
    std::sort(d.bajas.begin(), d.bajas.end(), [](const FilaSku& a, const FilaSku& b) {
        if (a.variacion_pesos != b.variacion_pesos) return a.variacion_pesos < b.variacion_pesos;
        if (a.venta_anterior != b.venta_anterior) return a.venta_anterior > b.venta_anterior;
        return a.producto_id_orbel < b.producto_id_orbel;
    });
    std::sort(d.alzas.begin(), d.alzas.end(), [](const FilaSku& a, const FilaSku& b) {
        if (a.variacion_pesos != b.variacion_pesos) return a.variacion_pesos > b.variacion_pesos;
        return a.producto_id_orbel < b.producto_id_orbel;
    });
    // The changes in bajas are negative, so subtracting them leaves reducciones_brutas as a
    // positive amount.
    for (const auto& f : d.bajas) d.reducciones_brutas -= f.variacion_pesos;
    for (const auto& f : d.alzas) d.incrementos_brutos += f.variacion_pesos;
    d.variacion_neta = d.venta_actual - d.venta_anterior;
    // A percentage needs a positive earlier amount; with zero or a net return in the earlier
    // window variacion_pct keeps its default.
    if (d.venta_anterior > 0) d.variacion_pct = (d.venta_actual / d.venta_anterior - 1.0) * 100.0;
    const double bruta = d.incrementos_brutos - d.reducciones_brutas;
    // The net change comes from the window totals and the gross one from the two lists, so they
    // may differ only by rounding and the tiny changes left out. One cent is allowed; above
    // 10,000,000 the relative part takes over, giving 0.05 at 50,000,000. A larger gap raises an
    // error instead of delivering a diagnosis that contradicts itself.
    const double tolerancia = std::max(0.01, 1e-9 * std::max(std::fabs(d.variacion_neta), std::fabs(bruta)));
    if (std::fabs(d.variacion_neta - bruta) > tolerancia)
        throw pf::ErrorEjecucion("Diagnóstico de productos inconsistente para el cliente " + std::to_string(cliente) +
                                 ": la variación neta no coincide con aumentos menos descensos.");
    // Also true for a client without rows; sku_evaluados being 0 tells that case apart.
    d.sin_descenso = d.bajas.empty();
    d.sku_evaluados = static_cast<std::int64_t>(filas.size());

    if (!d.bajas.empty()) {
        std::string lista;
        for (std::size_t i = 0; i < d.bajas.size() && i < 2; ++i)
            lista += (i ? ", " : "") + d.bajas[i].producto + " (" + dinero(d.bajas[i].variacion_pesos) + ")";
        d.resumen = std::to_string(d.bajas.size()) + " SKU con menor facturación. Mayores descensos: " + lista + ".";
        d.tabla_breve = d.bajas[0].producto + "  " + dinero(d.bajas[0].variacion_pesos);
    } else if (!filas.empty()) {
        d.resumen = "No hay SKU con descenso entre las ventanas comparadas.";
        d.tabla_breve = "SIN SKU CON CAÍDA 90/90";
    } else {
        d.resumen = "Sin ventas VENTA durante las dos ventanas de 90 días.";
        d.tabla_breve = "SIN VENTAS EN LAS VENTANAS";
    }
    d.lectura = detalle::_frase_periodos(d.venta_anterior, d.venta_actual);
    d.situacion_cliente = detalle::_estado_producto(d.venta_anterior, d.venta_actual);
    d.regla = REGLA;
    return d;
}

// One SKU row of a client from its grouped sums.
FilaSku fila_sku(std::int64_t producto_id, std::string producto, const std::string& sku, double venta_actual,
                 double unidades_actuales, double venta_anterior, double unidades_anteriores, std::string ultima);

}  // namespace

namespace detalle {

double _numero(const Valor& v) { return ec::numero_estricto(v); }

std::string _dinero(const Valor& v) { return dinero(_numero(v)); }

// Here a is the earlier amount and b the recent one, compared exactly. The order of the tests
// matters: a recent amount of exactly zero must be caught before the general fall. 100 against -5
// is still a fall, while 0 against 0, or a negative earlier amount, ends in the last label.
std::string _estado_producto(double a, double b) {
    if (a > 0 && b == 0) return "SIN COMPRA EN ÚLTIMOS 90 DÍAS";
    if (a > 0 && b < a) return "MENOR FACTURACIÓN";
    if (a > 0 && b > a) return "MAYOR FACTURACIÓN";
    if (a > 0 && b == a) return "SIN CAMBIO DE IMPORTE";
    if (a == 0 && b > 0) return "VENTA SOLO EN PERIODO RECIENTE";
    return "NO COMPARABLE";
}

// With 1000 earlier and 750 recently, the percentage is (750 / 1000 - 1) * 100 = -25 and the
// change -250. An earlier amount of zero or less goes to the sentences without a percentage.
std::string _frase_periodos(double ant, double hoy) {
    if (ant > 0) {
        const double cambio = hoy - ant;
        // A drop reads "-$" as every amount does; a rise carries its "+".
        const std::string signo = cambio > 0 ? "+" : "";
        return "En los 90 días recientes el cliente facturó " + dinero(hoy) + ", frente a " + dinero(ant) +
               " en los 90 días anteriores: " + ec::con_signo((hoy / ant - 1.0) * 100.0) + "% (" + signo +
               dinero(cambio) + ").";
    }
    if (hoy > 0)
        return "En los 90 días recientes facturó " + dinero(hoy) +
               " y en los 90 días anteriores no constan ventas VENTA; no se calcula variación porcentual.";
    return "No se registraron movimientos VENTA en ninguno de los dos periodos de 90 días.";
}

// Joins a guidance sentence chosen by family, a question about the deepest fall and, when present,
// the engine's own action. It takes the front of bajas, so the list must arrive sorted as
// diagnosticar leaves it. A null or unlisted family keeps the general guidance.
std::string _recomendacion(const Valor& familia, const std::vector<FilaSku>& bajas, const std::string& motor_accion) {
    std::string pregunta;
    if (!bajas.empty()) {
        const auto& f = bajas.front();
        pregunta = "Preguntar por el cambio en " + f.producto + " (" + (f.sku.empty() ? "SKU no informado" : f.sku) +
                   "): pasó de " + dinero(f.venta_anterior) + " a " + dinero(f.venta_actual) +
                   " entre los periodos comparados. Confirmar consumo, existencias, precio, proveedor y próxima "
                   "necesidad, sin asumir la causa.";
    } else {
        pregunta =
            "No se identificaron SKU con descenso de facturación entre estos periodos. Revisar el patrón comercial y "
            "la señal original antes de contactar.";
    }
    const std::string fam = pf::es_nulo(familia) ? "" : pf::mayusculas(pf::texto_valor(familia));
    std::string guia = "Revisar la situación comercial con el cliente.";
    if (fam == "RECUPERAR")
        guia =
            "Recuperación: revisar primero los SKU con mayores descensos y proponer una nueva gestión solo si el "
            "cliente confirma necesidad.";
    else if (fam == "VIZAZIZO")
        guia =
            "Protección: revisar señales de riesgo y confirmar qué condiciones necesita el cliente para mantener su "
            "relación comercial.";
    else if (fam == "CRECER")
        guia =
            "Crecimiento: explorar posibilidades de ampliar compras, sin tratar productos históricos como "
            "oportunidades confirmadas.";
    else if (fam == "ANTICIPAR")
        guia =
            "Anticipación: preguntar por el próximo pedido previsto; el historial por SKU no establece una fecha "
            "futura de compra.";
    else if (fam == "PRIORIZAR")
        guia = "Priorización: resolver la señal original y documentar responsable, compromiso y siguiente revisión.";
    std::string r = guia + " " + pregunta;
    if (!motor_accion.empty()) r += " Acción oficial del motor: " + motor_accion;
    return r;
}

std::map<std::int64_t, std::vector<FilaSku>> _filas_sku(SQLite::Database& con, std::int64_t empresa_id,
                                                        const std::vector<std::int64_t>& clientes,
                                                        const std::string& corte_texto, std::size_t lote,
                                                        int* consultas) {
    const pf::Fecha corte = dia_de_corte(corte_texto);
    // Both ends are inclusive, hence 179 and 89 rather than 180 and 90. For a cut of 2024-06-30
    // the recent window runs from 2024-04-02 to the cut and the earlier one from 2024-01-03 to
    // 2024-04-01, 90 days each.
    const std::string inicio_anterior = pf::texto_iso(corte - 179), inicio_reciente = pf::texto_iso(corte - 89),
                      fin = pf::texto_iso(corte);
    std::map<std::int64_t, std::vector<FilaSku>> r;
    const int lotes = ec::por_lotes(clientes, lote, [&](const std::string& marcas, std::size_t desde, std::size_t n) {
        SQLite::Statement st(
            con,
            "SELECT v.cliente_id_orbel, v.producto_id_orbel, p.producto, p.sku_origen, "
            "SUM(CASE WHEN date(v.fecha) >= ? THEN COALESCE(v.venta_neta, 0) ELSE 0 END), "
            "SUM(CASE WHEN date(v.fecha) >= ? THEN COALESCE(v.cantidad, 0) ELSE 0 END), "
            "SUM(CASE WHEN date(v.fecha) < ? THEN COALESCE(v.venta_neta, 0) ELSE 0 END), "
            "SUM(CASE WHEN date(v.fecha) < ? THEN COALESCE(v.cantidad, 0) ELSE 0 END), "
            "MAX(date(v.fecha)) "
            "FROM ventas v JOIN productos p ON p.producto_id_orbel = v.producto_id_orbel AND p.empresa_id = v.empresa_id "
            "WHERE v.empresa_id = ? AND v.cliente_id_orbel IN (" +
                marcas +
                ") AND v.tratamiento_movimiento='VENTA' AND date(v.fecha) BETWEEN ? AND ? "
                // The same window on the stored text, so the date index can serve it.
                "AND v.fecha >= ? AND v.fecha < date(?, '+1 day') "
                "GROUP BY v.cliente_id_orbel, v.producto_id_orbel, p.producto, p.sku_origen");
        // The binds follow the question marks in the text: four times the start of the recent
        // window for the CASE sums, the company, this batch's clients, then the 180-day range
        // twice. Adding a placeholder to the SQL shifts all those after it.
        int i = 1;
        for (int k = 0; k < 4; ++k) st.bind(i++, inicio_reciente);
        st.bind(i++, static_cast<int64_t>(empresa_id));
        for (std::size_t k = 0; k < n; ++k) st.bind(i++, static_cast<int64_t>(clientes[desde + k]));
        st.bind(i++, inicio_anterior);
        st.bind(i++, fin);
        st.bind(i++, inicio_anterior);
        st.bind(i++, fin);
        while (st.executeStep())
            r[st.getColumn(0).getInt64()].push_back(
                fila_sku(st.getColumn(1).getInt64(), texto_o(st.getColumn(2)), texto_o(st.getColumn(3)),
                         lr::real_o_cero(st.getColumn(4)), lr::real_o_cero(st.getColumn(5)),
                         lr::real_o_cero(st.getColumn(6)), lr::real_o_cero(st.getColumn(7)), texto_o(st.getColumn(8))));
    });
    // Adds to the caller's counter rather than setting it, so several calls accumulate.
    if (consultas) *consultas += lotes;
    return r;
}

}  // namespace detalle

namespace {

// Shared by the grouped query and the shared pass, so changes, percentage and situation are
// derived in one place whichever source supplied the sums.
FilaSku fila_sku(std::int64_t producto_id, std::string producto, const std::string& sku, double venta_actual,
                 double unidades_actuales, double venta_anterior, double unidades_anteriores, std::string ultima) {
    FilaSku f;
    f.producto_id_orbel = producto_id;
    f.producto = producto.empty() ? "Sin descripción" : std::move(producto);
    f.sku = pf::recortar(sku);
    f.venta_actual = venta_actual;
    f.unidades_actuales = unidades_actuales;
    f.venta_anterior = venta_anterior;
    f.unidades_anteriores = unidades_anteriores;
    f.variacion_pesos = f.venta_actual - f.venta_anterior;
    f.variacion_unidades = f.unidades_actuales - f.unidades_anteriores;
    f.ultima_compra_180 = std::move(ultima);
    f.situacion = detalle::_estado_producto(f.venta_anterior, f.venta_actual);
    if (f.venta_anterior > 0) f.variacion_pct = (f.venta_actual / f.venta_anterior - 1.0) * 100.0;
    return f;
}

}  // namespace

// Opens a reading of its own for a standalone call; a caller that already holds one uses the
// overload below and stays on the same connection.
ModeloEquipo preparar_v32(std::int64_t empresa_id, const ModeloEquipo& datos,
                          const std::optional<std::filesystem::path>& db_path) {
    eg::LecturaEquipo lectura(db_path);
    return preparar_v32(lectura, empresa_id, datos);
}

ModeloEquipo preparar_v32(eg::LecturaEquipo& lectura, std::int64_t empresa_id, const ModeloEquipo& datos) {
    // All writing goes to this copy; the caller's model stays as it was, also when an error is
    // thrown midway.
    ModeloEquipo m = datos;
    const std::string corte = datos.corte_oportunidades.value_or("");
    if (corte.empty() || datos.oportunidades.empty()) {
        m.diagnostico_v32 =
            ec::DiagnosticoV32{datos.corte_oportunidades, 0, "No hay oportunidades o corte para analizar."};
        return m;
    }
    // Parsed before any query, so a malformed cut raises its error without reading sales.
    const pf::Fecha dia = dia_de_corte(corte);
    std::set<std::int64_t> ids;
    // The set removes repeated clients and sorts them: three opportunities of one client cost one
    // lookup and share one diagnosis.
    for (const auto& op : datos.oportunidades) ids.insert(lr::entero_o_error(op["cliente_id_orbel"]));
    const std::vector<std::int64_t> clientes(ids.begin(), ids.end());
    std::map<std::int64_t, std::vector<FilaSku>> filas;
    if (const auto compartida = equipo_pasada::pasada(lectura, empresa_id, clientes, corte)) {
        // The same rows as the grouped query: per client, by product id.
        for (const auto& [cliente, por_producto] : compartida->sumas_sku) {
            auto& lista = filas[cliente];
            for (const auto& [producto, s] : por_producto)
                lista.push_back(fila_sku(producto, s.producto, s.sku_origen, s.venta_actual, s.unidades_actuales,
                                         s.venta_anterior, s.unidades_anteriores, s.ultima));
        }
    } else {
        filas = detalle::_filas_sku(lectura.con(), empresa_id, clientes, corte);
    }
    std::map<std::int64_t, std::shared_ptr<const DiagnosticoProductos>> diagnosticos;
    // filas[id] creates an empty list for a client without sales in the windows, so each client
    // gets a diagnosis and the at() further down finds it.
    for (const auto id : clientes)
        diagnosticos[id] = std::make_shared<const DiagnosticoProductos>(diagnosticar(id, filas[id]));

    // The loop below indexes capas_oportunidades by opportunity position, so the layers have to be
    // in place first.
    eg::asegurar_capas(m);
    std::unordered_map<std::string, std::size_t> por_clave;
    for (std::size_t i = 0; i < m.oportunidades.size(); ++i) {
        Registro& op = m.oportunidades[i];
        const auto& d = diagnosticos.at(lr::entero_o_error(op["cliente_id_orbel"]));
        const Valor& accion = op["accion_recomendada"];
        const std::string motor = pf::es_nulo(accion) ? "" : pf::texto_valor(accion);
        op.poner("resumen_variaciones_v32", Valor{d->resumen});
        op.poner("tabla_breve_v32", Valor{d->tabla_breve});
        op.poner("lectura_gerencial_v32", Valor{d->lectura});
        op.poner("recomendacion_v32", Valor{detalle::_recomendacion(op["familia"], d->bajas, motor)});
        op.poner("conclusion_corta_v32", Valor{d->lectura + " " + d->resumen});
        m.capas_oportunidades[i].diagnostico_productos_v32 = d;
        por_clave[lr::texto_o_vacio(op["clave_oportunidad"])] = i;  // a later row wins
    }
    // Supervision rows take their texts from the opportunity with the same key. A row without a
    // match gets fixed texts, so the three fields are filled either way.
    for (auto& s : m.supervision) {
        const auto it = por_clave.find(lr::texto_o_vacio(s["clave_oportunidad"]));
        if (it == por_clave.end()) {
            s.poner("tabla_breve_v32", Valor{std::string("SIN DIAGNÓSTICO DEL CORTE")});
            s.poner("resumen_variaciones_v32",
                    Valor{std::string("Oportunidad anterior: sin diagnóstico en el corte actual.")});
            s.poner("conclusion_corta_v32", Valor{std::string("No corresponde al último corte comercial.")});
        } else {
            const Registro& op = m.oportunidades[it->second];
            for (const char* campo : {"tabla_breve_v32", "resumen_variaciones_v32", "conclusion_corta_v32"})
                s.poner(campo, op[campo]);
        }
    }
    // The top five hold copies of opportunity rows, so they are replaced by the rows enriched
    // above; an entry whose key is not found stays unchanged. Running this before the opportunity
    // loop would copy rows without the V3.2 fields.
    ec::InteligenciaV3 intel = datos.inteligencia_v3.value_or(ec::InteligenciaV3{});
    for (auto& entrada : intel.top5)
        if (const auto it = por_clave.find(lr::texto_o_vacio(entrada.fila["clave_oportunidad"])); it != por_clave.end())
            entrada = {m.oportunidades[it->second], m.capas_oportunidades[it->second]};
    m.inteligencia_v3 = std::move(intel);
    // Counts distinct clients, not opportunities, and stores the cut as a plain date without any
    // time part.
    m.diagnostico_v32 = ec::DiagnosticoV32{pf::texto_iso(dia), static_cast<std::int64_t>(clientes.size()),
                                           "Diagnóstico descriptivo de productos, no pronóstico de demanda."};
    return m;
}

}  // namespace core::servicios::equipo_diagnostico_v32

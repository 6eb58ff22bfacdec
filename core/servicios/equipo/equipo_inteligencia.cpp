/*
 * Turns the commercial opportunities of one company into explained, ranked rows for a team view.
 * enriquecer_oportunidades reads each client's sales up to the cutoff, from a shared pass when
 * there is one and otherwise through batched SQLite queries, then writes texts, colours and a
 * product summary onto copies of the rows. It goes on to choose up to five open opportunities, one
 * per client, and counts rows by family. preparar_v3 puts that result into a copy of the model and
 * carries the explanations over to the supervision rows by opportunity key. Rows and their layers
 * travel in two parallel vectors, so the same index must keep meaning the same opportunity in
 * both.
 */
#include "core/servicios/equipo/equipo_inteligencia.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/equipo/equipo_pasada.hpp"
#include "core/servicios/reglas/etiquetas.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::equipo_inteligencia_v3 {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
namespace ec = core::servicios::equipo_capas;
namespace eg = core::servicios::equipo_gerencial;
using ec::CapaOportunidad;
using ec::ProductoContexto;

namespace {

// Shown as the coverage note whenever enrichment runs to the end; the early return for missing
// opportunities or cutoff sets a different text.
constexpr const char* COBERTURA =
    "Productos basados en VENTAS históricas hasta el corte; comparación de facturación solo últimos 180 días. Solo el "
    "SKU vinculado por el motor es específico de la oportunidad; el resto es contexto de compra. Los resultados no "
    "son pronósticos por SKU.";

using equipo_pasada::VentasCliente;

// Matches the family by exact upper-case text, so the caller passes it through pf::mayusculas
// first; an unknown or empty family gets the generic sentence.
std::string descripcion_de(const std::string& familia) {
    if (familia == "RECUPERAR") return "Revisar una relación comercial cuya compra o facturación se debilitó.";
    if (familia == "CRECER")
        return "Explorar crecimiento en un cliente existente. No equivale a captar un cliente nuevo.";
    if (familia == "VIZAZIZO") return "Dar atención a una relación valiosa que muestra una señal de riesgo.";
    if (familia == "ANTICIPAR") return "Preparar una posible gestión antes de una nueva necesidad de compra.";
    if (familia == "PRIORIZAR") return "Resolver primero una combinación de señales comerciales relevantes.";
    return "Revisar oportunidad comercial detectada.";
}

std::string moneda(double v) { return ec::dinero_entero(v); }
double numero(const Valor& v) { return ec::numero_o_cero(v); }
std::string texto(const Valor& v) { return ec::texto_limpio(v); }

// Urgency of one open opportunity. A lower rango sorts first: 0 is overdue, 1 has no one assigned,
// 2 is assigned and not overdue.
struct Decision {
    int rango;
    std::string etiqueta, motivo;
};

// Classifies by two facts, whether someone is responsible and whether the next step is dated
// before hoy. Without a responsible person the date is ignored, so an unassigned row with an old
// date gets rank 1, not 0.
Decision decidir(const Registro& op, const std::string& hoy) {
    // Keeps the first ten characters, the YYYY-MM-DD part, so that plain string comparison with
    // hoy follows calendar order. A step dated today is not overdue, because the comparison is
    // strict.
    const std::string prox = texto(op["proxima_gestion"]).substr(0, 10);
    const bool con_responsable = !texto(op["responsable"]).empty();
    if (con_responsable && !prox.empty() && prox < hoy)
        return {0, "GESTIÓN VENCIDA",
                "Compromiso fechado para " + ec::fecha_dmy(Valor{prox}, "no registrada") +
                    "; requiere revisión del responsable."};
    if (con_responsable)
        return {2, "REVISAR AVANCE", "La oportunidad está asignada; revisar si se registró la gestión acordada."};
    return {1, "ASIGNAR RESPONSABLE", "Esta oportunidad todavía no tiene un vendedor encargado de atenderla."};
}

}  // namespace

// Expects the family already in upper case, like descripcion_de; anything unrecognised gets
// COLOR_OTRO.
std::string color_familia(const std::string& familia) {
    if (familia == "RECUPERAR") return "#B54734";
    if (familia == "CRECER") return "#25775F";
    if (familia == "VIZAZIZO") return "#9A671B";
    if (familia == "ANTICIPAR") return "#37649D";
    if (familia == "PRIORIZAR") return "#69529B";
    return COLOR_OTRO;
}

namespace detalle {

// Formats a number with up to six significant digits and no trailing zeros, in the style of
// printf's %g. For example 72.5 has exponent 1, becomes "72.5000" with four decimals and ends as
// "72.5"; 1234567 has exponent 6 and ends as "1.23457e+06".
std::string _general(double v) {
    // Zero and non-finite values leave here because log10 of them gives no usable exponent.
    if (v == 0.0 || !std::isfinite(v)) return v == 0.0 ? "0" : pf::texto_real(v);
    int exponente = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    // Strips zeros only after a decimal point, so "100" stays intact. The point itself also stops
    // the loop, which keeps back() from ever reaching an empty string.
    const auto sin_ceros = [](std::string s) {
        if (s.find('.') == std::string::npos) return s;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    };
    // The mantissa is rounded before the notation is chosen, because rounding can push it up to 10
    // and change the exponent.
    std::string mantisa = pf::fijo(v / std::pow(10.0, exponente), 5);
    // 999999.7 shows the case: exponent 5 gives the mantissa "10.00000", so the exponent moves to
    // 6, the mantissa becomes "1.00000" and the result is "1e+06" instead of a seven-digit number.
    if (mantisa.starts_with("10.") || mantisa.starts_with("-10.")) {
        ++exponente;
        mantisa = pf::fijo(v / std::pow(10.0, exponente), 5);
    }
    // Scientific notation applies below exponent -4 and from 6 upwards; the exponent is padded to
    // at least two digits.
    if (exponente < -4 || exponente >= 6) {
        const std::string e = std::to_string(std::abs(exponente));
        return sin_ceros(mantisa) + (exponente < 0 ? "e-" : "e+") + (e.size() < 2 ? "0" : "") + e;
    }
    // Here the exponent lies between -4 and 5, so the decimal count runs from 9 down to 0 and is
    // never negative.
    return sin_ceros(pf::fijo(v, 5 - exponente));
}

// Compares the two 90-day totals as a percentage. With 150 now and 120 before, 150 / 120 - 1 gives
// 25 percent.
std::string _variacion(double actual, double anterior) {
    // A zero or negative base would make the division fail or flip the sign of the result, so
    // these cases get a sentence in place of a percentage.
    if (anterior <= 0)
        return actual != 0 ? "Sin base comparable de ventas en los 90 días anteriores."
                           : "Sin venta registrada en ambos periodos de 90 días.";
    return "Variación de facturación: " + ec::con_signo((actual / anterior - 1.0) * 100.0) +
           "% respecto a los 90 días previos.";
}

}  // namespace detalle

// Opens a reading just for this call and hands over to the overload below; callers that already
// hold a LecturaEquipo use that one directly.
Enriquecidas enriquecer_oportunidades(std::int64_t empresa_id, const ModeloEquipo& datos,
                                      const std::optional<std::filesystem::path>& db_path) {
    eg::LecturaEquipo lectura(db_path);
    return enriquecer_oportunidades(lectura, empresa_id, datos);
}

// Works in stages that depend on each other: read sales and linked products, build one enriched
// row and one layer per opportunity, then rank the finished rows. The input model is not modified.
Enriquecidas enriquecer_oportunidades(eg::LecturaEquipo& lectura, std::int64_t empresa_id, const ModeloEquipo& datos) {
    Enriquecidas r;
    const std::string corte = datos.corte_oportunidades.value_or("");
    // With no opportunities or no cutoff there is no window to compute, so the result carries no
    // rows or layers, only the cutoff as received and a note.
    if (datos.oportunidades.empty() || corte.empty()) {
        r.inteligencia.corte = datos.corte_oportunidades;
        r.inteligencia.explicacion_cobertura = "No hay ejecución Orbel con oportunidades.";
        return r;
    }
    // Any time part after the first ten characters is dropped. A cutoff that does not parse, or is
    // shorter than a full date, raises ErrorValor before the database is read.
    const auto f = pf::fecha_desde_iso(corte.substr(0, 10));
    if (!f || corte.size() < 10) throw pf::ErrorValor("Fecha de corte no válida: '" + corte + "'");
    // Both windows include their end days, hence 89 and 179. If the cutoff is day 180, the current
    // window covers days 91 to 180 and the previous one days 1 to 90, which makes 90 days each.
    const std::string hasta = pf::texto_iso(*f), desde90 = pf::texto_iso(*f - 89), desde180 = pf::texto_iso(*f - 179);

    // Sets remove repeated ids, so a client with several opportunities is bound and read once;
    // they also leave the ids in ascending order.
    std::set<std::int64_t> set_clientes, set_ops;
    for (const auto& op : datos.oportunidades) {
        set_clientes.insert(lr::entero_o_error(op["cliente_id_orbel"]));
        set_ops.insert(lr::entero_o_error(op["oportunidad_id"]));
    }
    const std::vector<std::int64_t> clientes(set_clientes.begin(), set_clientes.end());
    const std::vector<std::int64_t> ops(set_ops.begin(), set_ops.end());

    // The shared pass's maps are read in place; the client-by-client reads fill these.
    std::map<std::int64_t, VentasCliente> ventas_leidas;
    std::map<std::int64_t, std::vector<ProductoContexto>> productos_leidos;
    const std::map<std::int64_t, VentasCliente>* ventas_ptr = &ventas_leidas;
    const std::map<std::int64_t, std::vector<ProductoContexto>>* productos_ptr = &productos_leidos;
    // Declared outside the inner block because ventas_ptr and productos_ptr may point into it; it
    // has to stay alive until the rows are built.
    std::shared_ptr<const equipo_pasada::PasadaClientes> compartida;
    std::map<std::int64_t, Registro> vinculados;
    {
        SQLite::Database& con = lectura.con();
        // The assignment inside the condition is intended: a non-null pass supplies both maps and
        // skips the sales query, while a null one leaves the pointers on the local maps that the
        // else branch fills.
        if ((compartida = equipo_pasada::pasada(lectura, empresa_id, clientes, corte))) {
            ventas_ptr = &compartida->ventas;
            productos_ptr = &compartida->productos;
        } else {
            auto& ventas = ventas_leidas;
            auto& productos = productos_leidos;
            // Each batch brings its own placeholders, start position and size. Since clientes has
            // no duplicates, all sales of one client fall in a single batch and its totals and
            // product list are not split.
            ec::por_lotes(clientes, detalle::LOTE, [&](const std::string& marcas, std::size_t desde, std::size_t n) {
                SQLite::Statement st(
                    con,
                    "SELECT v.cliente_id_orbel, v.producto_id_orbel, p.producto, "
                    "COALESCE(NULLIF(TRIM(p.sku_origen),''),'') AS sku, p.categoria, date(v.fecha) AS fecha, "
                    "COALESCE(v.venta_neta,0) AS importe, COALESCE(v.cantidad,0) AS unidades "
                    "FROM ventas v JOIN productos p ON p.producto_id_orbel=v.producto_id_orbel AND p.empresa_id=v.empresa_id "
                    "WHERE v.empresa_id=? AND v.cliente_id_orbel IN (" +
                        marcas + ") AND v.tratamiento_movimiento='VENTA' AND date(v.fecha)<=?");
                // Values are bound in the order of the question marks in the SQL: company, the
                // client ids of this batch, then the cutoff date.
                int i = 1;
                st.bind(i++, static_cast<int64_t>(empresa_id));
                for (std::size_t k = 0; k < n; ++k) st.bind(i++, static_cast<int64_t>(clientes[desde + k]));
                st.bind(i++, hasta);
                // (client, product) -> position in this batch's product list of the client
                std::map<std::pair<std::int64_t, std::int64_t>, ProductoContexto> lote;
                // Remembers the order in which products first appear in the result, which the map,
                // sorted by ids, would lose.
                std::vector<std::pair<std::int64_t, std::int64_t>> orden;
                while (st.executeStep()) {
                    const std::int64_t cliente = st.getColumn(0).getInt64(), producto = st.getColumn(1).getInt64();
                    const std::string d = texto(lr::valor_columna(st.getColumn(5)));
                    const double importe = numero(lr::valor_columna(st.getColumn(6)));
                    const double unidades = numero(lr::valor_columna(st.getColumn(7)));
                    // Creates the entry on the client's first sale; a client with no sales stays
                    // absent and later falls back to sin_ventas.
                    auto& vc = ventas[cliente];
                    // A set of dates, so three sales on one day count as one purchase day.
                    if (d >= desde180) vc.dias.insert(d);
                    if (vc.ultima.empty() || d > vc.ultima) vc.ultima = d;
                    // The else makes the windows disjoint: a sale goes into one total at most, and
                    // one older than desde180 into neither, although it can still set the last
                    // purchase date.
                    if (d >= desde90) vc.actual += importe;
                    else if (d >= desde180) vc.anterior += importe;
                    // One accumulator per client and product. Name, SKU and category are taken
                    // from the first row only, while amounts and units are added on each row.
                    auto [it, nuevo] = lote.try_emplace({cliente, producto});
                    ProductoContexto& p = it->second;
                    if (nuevo) {
                        orden.emplace_back(cliente, producto);
                        p.producto_id_orbel = producto;
                        p.producto = st.getColumn(2).isNull() ? "" : st.getColumn(2).getString();
                        p.sku = st.getColumn(3).getString();
                        if (!st.getColumn(4).isNull()) p.categoria = st.getColumn(4).getString();
                    }
                    p.sumar(importe, unidades, d, desde90, desde180);
                }
                // Each key entered orden once, when its entry was new, so no product is moved out
                // of lote twice.
                for (const auto& clave : orden) productos[clave.first].push_back(std::move(lote[clave]));
            });
        }

        // Optional columns enter the SELECT only if the table has them; the component loop further
        // down checks contiene for the same reason.
        const auto columnas = lr::columnas(con, "oportunidades");
        std::string lista;
        for (const char* c : {"producto_id_orbel", "impacto", "confianza", "urgencia", "accionabilidad"})
            if (columnas.contains(c)) lista += std::string("o.") + c + ",";  // program constants only
        ec::por_lotes(ops, detalle::LOTE, [&](const std::string& marcas, std::size_t desde, std::size_t n) {
            // The LEFT JOIN keeps opportunities without a product, leaving the product fields
            // null. The company filter sits on the execution, and the product must belong to that
            // same company to be joined.
            SQLite::Statement st(con,
                                 "SELECT o.oportunidad_id," + lista +
                                     "p.producto AS producto_vinculado,p.sku_origen AS sku_vinculado "
                                     "FROM oportunidades o JOIN ejecuciones_orbel e ON e.ejecucion_id=o.ejecucion_id "
                                     "LEFT JOIN productos p ON p.producto_id_orbel=o.producto_id_orbel "
                                     "AND p.empresa_id=e.empresa_id WHERE e.empresa_id=? AND o.oportunidad_id IN (" +
                                     marcas + ")");
            st.bind(1, static_cast<int64_t>(empresa_id));
            // SQLite parameters count from 1 and the first is the company, so the id at position k
            // goes to k + 2.
            for (std::size_t k = 0; k < n; ++k) st.bind(static_cast<int>(k + 2), static_cast<int64_t>(ops[desde + k]));
            while (st.executeStep()) {
                Registro fila = lr::fila(st);
                // std::move is only a cast here, so the id can still be read from fila; its
                // contents leave when the assignment itself runs.
                vinculados[lr::entero_o_error(fila["oportunidad_id"])] = std::move(fila);
            }
        });
    }
    // From here on the code does not depend on which source supplied the data.
    const auto& ventas = *ventas_ptr;
    const auto& productos = *productos_ptr;
    // Each client's first five products in this order (a stable sort of its
    // list in purchase order), computed once per client.
    std::map<std::int64_t, std::vector<ProductoContexto>> primeros;
    // An empty list is remembered too, so a client without products is looked up once. Returned
    // references stay valid while other clients are added, because std::map does not relocate its
    // elements.
    const auto primeros_de = [&](std::int64_t cliente) -> const std::vector<ProductoContexto>& {
        auto [it, nuevo] = primeros.try_emplace(cliente);
        if (!nuevo) return it->second;
        const auto itp = productos.find(cliente);
        if (itp == productos.end()) return it->second;
        std::vector<const ProductoContexto*> orden;
        orden.reserve(itp->second.size());
        for (const auto& p : itp->second) orden.push_back(&p);
        // Sorts pointers to avoid copying whole products; only the first five are copied. Recent
        // amount decides, then the latest purchase, the historical amount and finally the name.
        std::stable_sort(orden.begin(), orden.end(), [](const ProductoContexto* a, const ProductoContexto* b) {
            if (a->importe_180 != b->importe_180) return a->importe_180 > b->importe_180;
            if (a->ultima != b->ultima) return a->ultima > b->ultima;
            if (a->importe_historico != b->importe_historico) return a->importe_historico > b->importe_historico;
            return a->producto < b->producto;
        });
        for (std::size_t k = 0; k < orden.size() && k < 5; ++k) it->second.push_back(*orden[k]);
        return it->second;
    };

    // Shared empty objects let the references below bind to something when an opportunity has no
    // linked row or its client has no sales.
    static const Registro sin_vinculo;
    static const VentasCliente sin_ventas;
    for (const auto& entrada : datos.oportunidades) {
        Registro op = entrada;
        CapaOportunidad capa;
        const std::int64_t cliente = lr::entero_o_error(op["cliente_id_orbel"]);
        const auto itv = vinculados.find(lr::entero_o_error(op["oportunidad_id"]));
        const Registro& vinculo = itv == vinculados.end() ? sin_vinculo : itv->second;
        capa.productos_contexto_v3 = primeros_de(cliente);
        const auto itc = ventas.find(cliente);
        const VentasCliente& vc = itc == ventas.end() ? sin_ventas : itc->second;

        const auto producto_id = lr::entero(vinculo["producto_id_orbel"]);
        const std::string nombre_vinculado = lr::texto_o_vacio(vinculo["producto_vinculado"]);
        // Being specific takes a non-zero product id and also a name from the join. An id whose
        // product is not found in the same company yields no name, and the opportunity is then
        // treated as one about the client.
        const bool especifico = producto_id && *producto_id != 0 && !nombre_vinculado.empty();
        std::string texto_producto, etiqueta, nombre_limpio = pf::recortar(nombre_vinculado);
        if (especifico) {
            const std::string sku = texto(vinculo["sku_vinculado"]);
            // The name can consist of blanks only: it passes the check above and is empty once
            // trimmed, hence the substitute text.
            texto_producto = "Producto asociado a esta oportunidad en el motor: " +
                             (nombre_limpio.empty() ? std::string("Producto sin nombre") : nombre_limpio) + " (" +
                             (sku.empty() ? std::string("sin SKU") : sku) + ").";
            etiqueta = "PRODUCTO ESPECÍFICO";
            const std::string sku_guardado = lr::texto_o_vacio(vinculo["sku_vinculado"]);
            op.poner(
                "producto_asociado_v3",
                Valor{nombre_vinculado + " (" + (sku_guardado.empty() ? std::string("sin SKU") : sku_guardado) + ")"});
        } else {
            // A null is written so that rows without a linked product carry the field as well.
            op.poner("producto_asociado_v3", Valor{});
            if (!capa.productos_contexto_v3.empty()) {
                texto_producto =
                    "Esta oportunidad se refiere al CLIENTE, no a un SKU específico. Los productos siguientes son "
                    "compras históricas para preparar la conversación; Orbel NO los pronosticó individualmente.";
                etiqueta = "CARTERA / CLIENTE";
            } else {
                texto_producto =
                    "Esta oportunidad se refiere al CLIENTE. No hay un SKU asociado ni compras de "
                    "productos antes del corte; no podemos recomendar uno.";
                etiqueta = "SIN PRODUCTO IDENTIFICADO";
            }
        }
        const std::string familia = pf::mayusculas(texto(op["familia"]));
        std::string senal = texto(op["detector"]);
        if (senal.empty()) senal = "El motor no guardó una señal detallada.";
        const std::string motivo = etiquetas::descripcion_visible(texto(op["descripcion"]));
        std::string accion = texto(op["accion_recomendada"]);
        if (accion.empty()) accion = "Revisar historial y contactar al cliente si corresponde.";
        // A null score and a zero score read differently: the first becomes "sin score
        // disponible", the second "0/100". A score of 78.4 is shown as "78/100".
        const std::string score = pf::es_nulo(op["score"])
                                      ? "sin score disponible"
                                      : pf::fijo(pf::redondear_entero(numero(op["score"])), 0) + "/100";
        std::string componentes;
        // Null components are left out but zeros are shown. With impacto 72.5 and confianza 0.8
        // alone, the text is "impacto: 72.5, confianza: 0.8".
        for (const char* c : {"impacto", "confianza", "urgencia", "accionabilidad"})
            if (vinculo.contiene(c) && !pf::es_nulo(vinculo[c]))
                componentes +=
                    (componentes.empty() ? "" : ", ") + std::string(c) + ": " + detalle::_general(numero(vinculo[c]));
        // Built once and used twice, in the explanation sections and in the evidencia_v3 field, so
        // both show the same figures.
        const std::string evidencia =
            "Última compra histórica hasta el corte: " + ec::fecha_dmy(Valor{vc.ultima}, "no registrada") +
            ". Ventas de 90 días: " + moneda(vc.actual) + "; 90 días anteriores: " + moneda(vc.anterior) + ". " +
            detalle::_variacion(vc.actual, vc.anterior) +
            " Días con compras en 180 días: " + std::to_string(vc.dias.size()) + ".";
        const Valor& importe = op["importe_referencia"];
        // The sections are title and text pairs in display order. The stored motive is quoted only
        // if it differs from the signal, so the same sentence does not appear twice.
        capa.explicacion_v3 = {
            {"TIPO DE ALERTA", familia + ": " + descripcion_de(familia)},
            {"POR QUÉ LA SEÑALÓ ORBEL",
             "Señal registrada por el motor: " + senal + ". " +
                 (!motivo.empty() && motivo != senal
                      ? "Motivo guardado: " + motivo + "."
                      : std::string("El motor no almacenó un motivo más detallado; no se puede reconstruir con "
                                    "certeza."))},
            {"DATOS OBSERVABLES DEL CLIENTE", evidencia},
            {"PRODUCTO RELACIONADO", texto_producto},
            {"POR QUÉ APARECE PRIORIZADA",
             "Score oficial de la ejecución: " + score + ". " +
                 (componentes.empty() ? std::string("No hay desglose de puntuación disponible para esta oportunidad.")
                                      : "Componentes almacenados (" + componentes + ").") +
                 " No se recalculó el score ni se inventaron ponderaciones."},
            {"QUÉ HACER", accion},
            {"REFERENCIA ECONÓMICA",
             pf::es_nulo(importe) ? std::string("No hay referencia económica registrada.")
                                  : "Referencia del motor: " + moneda(numero(importe)) +
                                        ". Es una referencia orientativa, no una venta garantizada ni un valor por "
                                        "producto."},
        };
        // Short form for lists: the linked product if there is one, otherwise up to two of the
        // client's context products, otherwise a fixed text.
        std::string resumen;
        if (especifico) resumen = "ESPECÍFICO: " + nombre_limpio;
        else if (!capa.productos_contexto_v3.empty()) {
            resumen = "CONTEXTO: ";
            for (std::size_t i = 0; i < capa.productos_contexto_v3.size() && i < 2; ++i)
                resumen += (i ? ", " : "") + pf::recortar(capa.productos_contexto_v3[i].producto);
        } else {
            resumen = "SIN HISTORIAL RECIENTE";
        }
        op.poner("color_familia", Valor{color_familia(familia)});
        op.poner("tipo_producto_v3", Valor{etiqueta});
        op.poner("resumen_productos_v3", Valor{resumen});
        op.poner("evidencia_v3", Valor{evidencia});
        op.poner("accion_v3", Valor{accion});
        op.poner("detalle_prioridad_v3", Valor{"Score " + score + ". " + senal + ". " +
                                               (especifico ? "Producto: " + nombre_limpio + "."
                                                           : std::string("Señal de cliente, no de SKU."))});
        op.poner("fecha_corte_explicacion_v3", Valor{hasta});
        // Row and layer are appended together; the top five and preparar_v3 rely on both having
        // the same index.
        r.filas.push_back(std::move(op));
        r.capas.push_back(std::move(capa));
    }

    // Overdue steps are measured against the current day, not against the data cutoff used for
    // sales.
    const std::string hoy = pf::texto_iso(lr::hoy());
    std::vector<std::pair<std::size_t, Decision>> abiertas;
    for (std::size_t i = 0; i < r.filas.size(); ++i) {
        // Closed cases cannot be chosen, but they remain in filas and still count in the family
        // totals.
        if (!vocabulario_casos::estado_de_cierre(r.filas[i]["estado"]))
            abiertas.emplace_back(i, decidir(r.filas[i], hoy));
    }
    // Rank outweighs score: an overdue row with score 40 comes before an unassigned one with 95.
    // Within a rank, higher score and then higher reference amount win, and the lower opportunity
    // id settles ties so the order is repeatable.
    std::stable_sort(abiertas.begin(), abiertas.end(), [&](const auto& a, const auto& b) {
        if (a.second.rango != b.second.rango) return a.second.rango < b.second.rango;
        const Registro &x = r.filas[a.first], &y = r.filas[b.first];
        if (numero(x["score"]) != numero(y["score"])) return numero(x["score"]) > numero(y["score"]);
        if (numero(x["importe_referencia"]) != numero(y["importe_referencia"]))
            return numero(x["importe_referencia"]) > numero(y["importe_referencia"]);
        return lr::entero_o_error(x["oportunidad_id"]) < lr::entero_o_error(y["oportunidad_id"]);
    });
    // Holds clients already represented. If the sorted rows belong to clients 7, 7 and 3, the
    // first and third are chosen and the second is skipped.
    std::set<std::int64_t> tomados;
    std::vector<std::size_t> elegidas;
    for (const auto& [i, d] : abiertas) {
        if (elegidas.size() == 5) break;
        if (!tomados.insert(lr::entero_o_error(r.filas[i]["cliente_id_orbel"])).second) continue;
        // Only chosen rows receive these two fields.
        r.filas[i].poner("decision_gerencial_v3", Valor{d.etiqueta});
        r.filas[i].poner("motivo_gerencial_v3", Valor{d.motivo});
        elegidas.push_back(i);
    }
    // The rows are copied after the decision fields are set, so the top five carry them too.
    for (const auto i : elegidas) r.inteligencia.top5.push_back({r.filas[i], r.capas[i]});
    for (const auto& fila : r.filas) {
        const std::string familia = pf::mayusculas(texto(fila["familia"]));
        // A vector with linear search keeps families in order of first appearance, which a sorted
        // map would not.
        auto it = std::find_if(r.inteligencia.familias.begin(), r.inteligencia.familias.end(),
                               [&](const auto& p) { return p.first == familia; });
        if (it == r.inteligencia.familias.end()) r.inteligencia.familias.emplace_back(familia, 1);
        else ++it->second;
    }
    r.inteligencia.corte = hasta;
    r.inteligencia.explicacion_cobertura = COBERTURA;
    return r;
}

// Same arrangement as the other pair of overloads: a reading that lives for this call only.
ModeloEquipo preparar_v3(std::int64_t empresa_id, const ModeloEquipo& datos,
                         const std::optional<std::filesystem::path>& db_path) {
    eg::LecturaEquipo lectura(db_path);
    return preparar_v3(lectura, empresa_id, datos);
}

// Starts from a copy of the model and replaces its opportunities with the enriched ones. If
// enrichment returned early there are no keys to match, and each supervision row is marked "SIN
// CONTEXTO".
ModeloEquipo preparar_v3(eg::LecturaEquipo& lectura, std::int64_t empresa_id, const ModeloEquipo& datos) {
    auto e = enriquecer_oportunidades(lectura, empresa_id, datos);
    ModeloEquipo m = datos;
    m.oportunidades = std::move(e.filas);
    m.capas_oportunidades = std::move(e.capas);
    m.inteligencia_v3 = std::move(e.inteligencia);
    std::unordered_map<std::string, std::size_t> por_clave;
    for (std::size_t i = 0; i < m.oportunidades.size(); ++i)
        por_clave[lr::texto_o_vacio(m.oportunidades[i]["clave_oportunidad"])] = i;  // the last wins
    // Gives each supervision row a layer, empty at first, so the two vectors stay aligned even
    // where no opportunity matches.
    m.capas_supervision.assign(m.supervision.size(), CapaOportunidad{});
    for (std::size_t i = 0; i < m.supervision.size(); ++i) {
        const auto it = por_clave.find(lr::texto_o_vacio(m.supervision[i]["clave_oportunidad"]));
        if (it == por_clave.end()) {
            m.supervision[i].poner("resumen_productos_v3", Valor{std::string("SIN CONTEXTO")});
        } else {
            m.supervision[i].poner("resumen_productos_v3", m.oportunidades[it->second]["resumen_productos_v3"]);
            // Only the explanation is carried over; productos_contexto_v3 stays empty in
            // supervision layers, and the products appear just through the summary text.
            m.capas_supervision[i].explicacion_v3 = m.capas_oportunidades[it->second].explicacion_v3;
        }
    }
    return m;
}

}  // namespace core::servicios::equipo_inteligencia_v3

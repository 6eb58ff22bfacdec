/*
 * Turns a sales table into a validation result. Both preparar_validacion overloads normalise the
 * table, then validar_normalizado classifies it, keeps the classified table in the result and
 * reads its columns from there. The conventions filled in while normalising travel beside the
 * table and feed the reading notices. One pass over the rows gathers distinct keys, the date
 * range, totals and line counts; percentages and capabilities are derived from these, and the
 * capabilities are cleared when no line counts as a real sale. The a_json overloads render the
 * summary and the movement rows.
 */
#include "core/entrada/validador.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <unordered_set>

#include "core/entrada/calidad_datos.hpp"
#include "core/entrada/movimientos.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/texto.hpp"

namespace core::validador {

using namespace core::plataforma;

// Keys come out in the order they are assigned. The refusal, the notices, the undated totals and
// sin_cantidad stay out of this JSON, so a caller that needs them reads the struct.
nlohmann::ordered_json a_json(const ResumenValidacion& r) {
    nlohmann::ordered_json j;
    j["calidad_datos"] = r.calidad_datos;
    j["filas_archivo"] = r.filas_archivo;
    j["clientes"] = r.clientes;
    j["productos"] = r.productos;
    j["fecha_minima"] = r.fecha_minima;
    j["fecha_maxima"] = r.fecha_maxima;
    j["venta_neta"] = r.venta_neta;
    // An empty optional is written as null, which keeps "no total known" apart from a total of 0.
    // Both branches are wrapped because the conditional operator needs a common type.
    j["venta_con_impuestos"] =
        r.venta_con_impuestos ? nlohmann::ordered_json(*r.venta_con_impuestos) : nlohmann::ordered_json();
    j["fechas_validas_pct"] = r.fechas_validas_pct;
    j["clientes_validos_pct"] = r.clientes_validos_pct;
    j["productos_validos_pct"] = r.productos_validos_pct;
    j["venta_valida_pct"] = r.venta_valida_pct;
    j["lineas_venta"] = r.lineas_venta;
    j["lineas_ajuste"] = r.lineas_ajuste;
    j["lineas_excluir"] = r.lineas_excluir;
    j["lineas_revisar"] = r.lineas_revisar;
    j["errores_criticos"] = r.errores_criticos;
    j["capacidades"] = {{"recuperar", r.capacidades.recuperar},
                        {"crecer", r.capacidades.crecer},
                        {"proteger", r.capacidades.proteger},
                        {"anticipar", r.capacidades.anticipar}};
    return j;
}

nlohmann::ordered_json a_json(const std::vector<FilaMovimientos>& filas) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    nlohmann::ordered_json j = nlohmann::ordered_json::array();
    for (const auto& f : filas)
        j.push_back({{"tipo_documento", f.tipo_documento},
                     {"estado_documento", f.estado_documento},
                     {"tratamiento", f.tratamiento},
                     {"lineas", f.lineas}});
    return j;
}

namespace {

// Trimmed text of a cell as a key; integral reals without ".0".
std::string texto_clave(const Celda& c) {
    if (c.falta()) return "";
    if (c.tipo == TipoCelda::texto) return std::string(recortar_vista(c.texto));
    // A code stored as the number 1001.0 gives "1001", the same key as a text cell holding " 1001
    // ", so both count as one customer or product.
    return recortar(c.tipo == TipoCelda::real ? texto_codigo(c.real) : texto_de(c));
}

// One key per row: the id, or the name when the id is missing or blank after trimming; a row with
// neither keeps "". clave_vista applies the same fallback, and the two must stay in step or these
// keys stop matching the counts in the summary.
std::vector<std::string> claves(const TablaCeldas& t, const char* id, const char* nombre) {
    const ColumnaCeldas& a = t.columna(id);
    const ColumnaCeldas& b = t.columna(nombre);
    std::vector<std::string> r(t.filas());
    for (std::size_t i = 0; i < t.filas(); ++i) {
        r[i] = texto_clave(a.celda(i));
        if (r[i].empty()) r[i] = texto_clave(b.celda(i));
    }
    return r;
}

// Keys without copies for the normalised table (text cells or missing).
std::string_view clave_vista(const ColumnaCeldas& a, const ColumnaCeldas& b, std::size_t i, std::string& buffer) {
    // The first column with a non-blank key wins. The returned view points either into the column
    // or into buffer, so it holds only until the next call with the same buffer.
    for (const ColumnaCeldas* c : {&a, &b}) {
        if (c->tipo(i) == TipoCelda::texto) {
            const std::string_view v = recortar_vista(c->texto(i));
            if (!v.empty()) return v;
        } else if (!c->es_nulo(i)) {
            buffer = texto_clave(c->celda(i));
            if (!buffer.empty()) return buffer;
        }
    }
    return {};
}

double pct(std::size_t parte, std::size_t total) {
    // An empty table gives 0.0 and avoids dividing by zero. Otherwise the share is rounded to one
    // decimal: 2 of 3 gives 66.7.
    if (total == 0) return 0.0;
    return redondear(static_cast<double>(parte) / static_cast<double>(total) * 100.0, 1);
}

// One present cell is enough, and the scan stops at it; a column without rows gives false.
bool alguno_presente(const ColumnaCeldas& c) {
    for (std::size_t i = 0; i < c.filas(); ++i)
        if (!c.celda(i).falta()) return true;
    return false;
}

// nullopt keeps a missing cell distinguishable, so the movement table can sort it last. Text is
// taken untrimmed, so values that differ only in outer spaces form separate groups.
std::optional<std::string> texto_grupo(const ColumnaCeldas& c, std::size_t i) {
    const Celda v = c.celda(i);
    if (v.falta()) return std::nullopt;
    return v.tipo == TipoCelda::texto ? std::string(v.texto) : texto_de(v);
}

}  // namespace

std::vector<std::string> crear_clave_cliente(const TablaCeldas& dataframe) {
    return claves(dataframe, "id_cliente", "razon_social");
}

std::vector<std::string> crear_clave_producto(const TablaCeldas& dataframe) {
    return claves(dataframe, "sku", "producto");
}

double porcentaje_valido(const ColumnaCeldas& serie) {
    std::size_t presentes = 0;
    // The comparison adds 1 for a present cell and 0 for a missing one.
    for (std::size_t i = 0; i < serie.filas(); ++i) presentes += !serie.celda(i).falta();
    return pct(presentes, serie.filas());
}

namespace {

// Declared ahead because the preparar_validacion overloads call it before its definition, further
// down in the same unnamed namespace.
Validacion validar_normalizado(TablaCeldas normalizado, const calidad_datos_v3::Convenciones& lecturas);

// Nested counts: each one is a subset of the one before, so ventas >= con_cantidad >= reales.
// aviso_de relies on this to find the first stage that came down to zero.
struct VentasReales {
    std::int64_t ventas = 0;        // VENTA lines
    std::int64_t con_cantidad = 0;  // ... with a quantity above zero
    std::int64_t reales = 0;        // ... and a net amount above zero
};

VentasReales contar_ventas_reales(const TablaCeldas& t) {
    VentasReales r;
    if (!t.tiene("tratamiento_movimiento")) return r;
    const ColumnaCeldas& tratamiento = t.columna("tratamiento_movimiento");
    // An absent column becomes a null pointer and fails its test on every line: without cantidad
    // both later counts stay 0, without venta_neta only reales does.
    const ColumnaCeldas* cantidad = t.tiene("cantidad") ? &t.columna("cantidad") : nullptr;
    const ColumnaCeldas* neta = t.tiene("venta_neta") ? &t.columna("venta_neta") : nullptr;
    for (std::size_t i = 0; i < t.filas(); ++i) {
        if (tratamiento.texto(i) != "VENTA") continue;
        ++r.ventas;
        // Written as a negated "> 0" so that NaN, which a missing quantity may read as, is dropped
        // too; "<= 0" would let it through.
        if (!cantidad || !(cantidad->real_o_nan(i) > 0)) continue;
        ++r.con_cantidad;
        if (neta && neta->real_o_nan(i) > 0) ++r.reales;
    }
    return r;
}

std::string aviso_de(const VentasReales& v, std::size_t filas) {
    // Empty text means there is nothing to warn about: either no rows at all or at least one real
    // sale.
    if (filas == 0 || v.reales > 0) return {};
    const std::string fin =
        ": sus líneas no alimentan RECUPERAR, CRECER, VIZAZIZO ni ANTICIPAR, que solo cuentan "
        "ventas vigentes con cantidad e importe mayores que cero.";
    // Tested from the widest count to the narrowest, so the message names the earliest cause. With
    // 5 sales and 0 quantities the second text is used; with 5 sales, 3 quantities and 0 real
    // ones, the last.
    if (v.ventas == 0) return "El archivo no trae ventas (solo notas de crédito, devoluciones o ajustes)" + fin;
    if (v.con_cantidad == 0)
        return "Ninguna venta del archivo trae cantidad (no hay columna de cantidad o viene vacía)" + fin;
    return "Ninguna venta del archivo tiene cantidad e importe mayores que cero" + fin;
}

}  // namespace

std::string aviso_analisis(const TablaCeldas& clasificado) {
    return aviso_de(contar_ventas_reales(clasificado), clasificado.filas());
}

// Returns the reason for refusing the table, or empty text when there is none. The table is
// refused when not a single importable line has a readable date, or not one has a readable net
// sale; one readable line is enough for each, and they need not be the same line.
std::string rechazo_por_ilegibles(const TablaCeldas& lineas, bool sin_columna) {
    const ColumnaCeldas* tratamiento =
        lineas.tiene("tratamiento_movimiento") ? &lineas.columna("tratamiento_movimiento") : nullptr;
    // Without a treatment column every line counts as importable; with one, only VENTA and AJUSTE
    // do.
    const auto importable = [&](std::size_t i) {
        if (!tratamiento) return true;
        const std::string_view t = tratamiento->texto(i);
        return t == "VENTA" || t == "AJUSTE";
    };
    const auto atributo = lineas.atributos.find(core::normalizador::ATRIBUTO_ILEGIBLES);
    bool alguna = false;
    for (std::size_t i = 0; i < lineas.filas() && !alguna; ++i) alguna = importable(i);
    // With no importable line there is nothing to judge, so no refusal is given; otherwise both
    // checks below would fail for lack of lines.
    if (!alguna) return {};
    // The date is checked first, so when both data are unreadable the message speaks only of the
    // date.
    for (const auto& [clave, nombre] : {std::pair{"fecha", "una fecha"}, std::pair{"venta_neta", "una venta neta"}}) {
        const ColumnaCeldas& leido = lineas.columna(clave);
        bool legible = false;
        for (std::size_t i = 0; i < lineas.filas() && !legible; ++i) legible = importable(i) && !leido.es_nulo(i);
        if (legible) continue;
        const nlohmann::ordered_json* registro = nullptr;
        // contains has to come first: operator[] on a const JSON object cannot create a missing
        // key.
        if (atributo != lineas.atributos.end() && atributo->second.contains(clave)) registro = &atributo->second[clave];
        // Without a record of unreadable values the cause is unknown, so the datum is passed over
        // unless the caller states through sin_columna that an unassigned column counts as a
        // refusal.
        if (!registro && !sin_columna) continue;
        const std::string columna = registro ? registro->value("columna", std::string()) : std::string();
        const std::string ejemplo =
            registro && (*registro)["ejemplo"].is_string() ? (*registro)["ejemplo"].get<std::string>() : std::string();
        std::string motivo;
        if (!registro) motivo = "no se asignó una columna para este dato";
        else if (ejemplo.empty()) motivo = "la columna '" + columna + "' está vacía";
        else motivo = "la columna '" + columna + "' tiene valores que no se pueden leer, por ejemplo '" + ejemplo + "'";
        return std::string("Ninguna línea importable tiene ") + nombre + " legible: " + motivo + ".";
    }
    return {};
}

Validacion preparar_validacion(const TablaCeldas& dataframe_origen, const Propuestas& propuestas,
                               const calidad_datos_v3::Antecedentes* antecedentes) {
    // Filled by the normaliser through the pointer, so it can be read only after that call
    // returns.
    calidad_datos_v3::Convenciones lecturas;
    TablaCeldas normalizado =
        core::normalizador::normalizar_dataframe(dataframe_origen, propuestas, antecedentes, &lecturas);
    return validar_normalizado(std::move(normalizado), lecturas);
}

// Same steps as the overload above, but the source table is handed over to the normaliser; the
// caller must not count on its contents afterwards.
Validacion preparar_validacion(TablaCeldas&& dataframe_origen, const Propuestas& propuestas,
                               const calidad_datos_v3::Antecedentes* antecedentes) {
    calidad_datos_v3::Convenciones lecturas;
    TablaCeldas normalizado =
        core::normalizador::normalizar_dataframe(std::move(dataframe_origen), propuestas, antecedentes, &lecturas);
    return validar_normalizado(std::move(normalizado), lecturas);
}

namespace {

Validacion validar_normalizado(TablaCeldas normalizado, const calidad_datos_v3::Convenciones& lecturas) {
    nlohmann::ordered_json calidad = nlohmann::ordered_json::object();
    // Copied out before the table is moved into the classifier below, since the moved-from table
    // can no longer be relied on for its attributes.
    if (auto it = normalizado.atributos.find("calidad_datos_v3"); it != normalizado.atributos.end())
        calidad = it->second;
    Validacion v;
    v.lecturas = calidad_datos_v3::lecturas_de_carga(lecturas);
    v.clasificado = core::movimientos::clasificar_dataframe(std::move(normalizado));
    ResumenValidacion& resumen = v.resumen_validacion;
    // Said before the commit: what will be read and stored or, where the
    // commit would store nothing, what would be.
    resumen.lecturas_elegibles = core::normalizador::lecturas_ofrecidas(lecturas);
    resumen.lecturas_por_elegir = core::normalizador::lecturas_por_elegir(lecturas);
    // A column that waits reads none of its ambiguous cells: not a refusal.
    if (resumen.lecturas_por_elegir.empty()) resumen.rechazo = rechazo_por_ilegibles(v.clasificado);
    // Has to follow the choice of lecturas_por_elegir and rechazo: the notices use the plain
    // "antes" tense only when both are empty, and the conditional one otherwise.
    resumen.avisos_lectura = core::normalizador::avisos_lectura(
        v.clasificado, lecturas, core::normalizador::Oferta::ventana,
        resumen.lecturas_por_elegir.empty() && resumen.rechazo.empty() ? core::normalizador::Tiempo::antes
                                                                       : core::normalizador::Tiempo::condicional);
    resumen.valores_ilegibles = core::normalizador::valores_ilegibles_de(v.clasificado, lecturas);
    const TablaCeldas& t = v.clasificado;
    const std::size_t n = t.filas();
    // The same object as resumen above, under a shorter name.
    ResumenValidacion& r = v.resumen_validacion;
    r.calidad_datos = std::move(calidad);
    r.filas_archivo = static_cast<std::int64_t>(n);

    const ColumnaCeldas& id_cliente = t.columna("id_cliente");
    const ColumnaCeldas& razon = t.columna("razon_social");
    const ColumnaCeldas& sku = t.columna("sku");
    const ColumnaCeldas& producto = t.columna("producto");
    const ColumnaCeldas& fecha = t.columna("fecha");
    const ColumnaCeldas& neta = t.columna("venta_neta");
    const ColumnaCeldas& total = t.columna("venta_con_impuestos");
    const ColumnaCeldas& tratamiento = t.columna("tratamiento_movimiento");

    // The sets hold views, not copies, so the classified table must stay unchanged until they have
    // been counted.
    std::unordered_set<std::string_view> clientes, productos;
    std::deque<std::string> propias;  // keys that are not views of a column (stable addresses)
    std::size_t clientes_validos = 0, productos_validos = 0, fechas = 0, netas = 0;
    std::optional<std::string_view> minima, maxima;
    SumaCompensada suma_neta, suma_total, suma_neta_sin_fecha, suma_total_sin_fecha;
    bool con_total = false;
    std::string buffer;
    auto registrar = [&](std::unordered_set<std::string_view>& conjunto, std::string_view k) {
        // The same address means the key lives in the shared buffer, which a later row overwrites.
        // It is copied to propias only when new, and the set then points at that copy; other keys
        // are views of a column and go in directly.
        if (k.data() == buffer.data()) {
            if (conjunto.count(k)) return;
            propias.push_back(buffer);
            k = propias.back();
        }
        conjunto.insert(k);
    };
    for (std::size_t i = 0; i < n; ++i) {
        // The customer key must be registered before the product key is read, because both calls
        // share buffer.
        const std::string_view kc = clave_vista(id_cliente, razon, i, buffer);
        if (!kc.empty()) {
            ++clientes_validos;
            registrar(clientes, kc);
        }
        const std::string_view kp = clave_vista(sku, producto, i, buffer);
        if (!kp.empty()) {
            ++productos_validos;
            registrar(productos, kp);
        }
        // Dates are compared as text, which matches calendar order only for a fixed-width,
        // year-first form: "2024-09-30" sorts before "2024-10-01". A present date of another cell
        // type counts as valid but does not move the range. Lines of every treatment take part.
        if (fecha.tipo(i) == TipoCelda::texto) {
            ++fechas;
            const std::string_view f = fecha.texto(i);
            if (!minima || f < *minima) minima = f;
            if (!maxima || f > *maxima) maxima = f;
        } else if (!fecha.celda(i).falta()) {
            ++fechas;
        }
        const double x = neta.real_o_nan(i);
        if (!neta.celda(i).falta()) ++netas;
        const std::string_view tr = tratamiento.texto(i);
        if (tr == "VENTA") ++r.lineas_venta;
        else if (tr == "AJUSTE") ++r.lineas_ajuste;
        else if (tr == "EXCLUIR") ++r.lineas_excluir;
        else if (tr == "REVISAR") ++r.lineas_revisar;
        // Only sales and adjustments reach the totals; excluded and pending lines still count in
        // the percentages, keys and dates above.
        if (tr == "VENTA" || tr == "AJUSTE") {
            const double y = total.real_o_nan(i);
            if (fecha.celda(i).falta()) {  // not stored: counted apart
                ++r.lineas_sin_fecha;
                if (!std::isnan(x)) suma_neta_sin_fecha.sumar(x);
                if (!std::isnan(y)) suma_total_sin_fecha.sumar(y);
                // Skips the main sums, so an undated amount lands in exactly one of the two sets
                // of totals.
                continue;
            }
            if (!std::isnan(x)) suma_neta.sumar(x);
            if (!std::isnan(y)) {
                suma_total.sumar(y);
                // Set only by a dated line, so a file whose taxed totals all sit on undated lines
                // leaves venta_con_impuestos empty.
                con_total = true;
            }
        }
    }
    r.clientes = static_cast<std::int64_t>(clientes.size());
    r.productos = static_cast<std::int64_t>(productos.size());
    // Both ends are set by the same first text date, so testing one covers the other.
    if (minima) {
        r.fecha_minima = std::string(*minima);
        r.fecha_maxima = std::string(*maxima);
    }
    r.venta_neta = suma_neta.total();
    if (con_total) r.venta_con_impuestos = suma_total.total();
    r.venta_neta_sin_fecha = suma_neta_sin_fecha.total();
    r.venta_con_impuestos_sin_fecha = suma_total_sin_fecha.total();
    r.fechas_validas_pct = pct(fechas, n);
    r.clientes_validos_pct = pct(clientes_validos, n);
    r.productos_validos_pct = pct(productos_validos, n);
    r.venta_valida_pct = pct(netas, n);
    // Each share under 95 adds one, judged after rounding: 2374 of 2500 is 94.96, rounds to 95.0
    // and does not count. A table without rows has four shares of 0 and so gives 4.
    for (double p : {r.fechas_validas_pct, r.clientes_validos_pct, r.productos_validos_pct, r.venta_valida_pct})
        r.errores_criticos += p < 95;

    // Here one present value in the whole file is enough, however low its percentage.
    const bool tiene_fecha = fechas > 0, tiene_cliente = clientes_validos > 0, tiene_producto = productos_validos > 0,
               tiene_venta = netas > 0, tiene_cantidad = alguno_presente(t.columna("cantidad")),
               tiene_costos = alguno_presente(t.columna("costo_total")) || alguno_presente(t.columna("costo_unitario"));
    r.capacidades.recuperar = tiene_fecha && tiene_cliente && tiene_producto && tiene_venta;
    // The only one of the four that needs neither a date nor a quantity.
    r.capacidades.crecer = tiene_cliente && tiene_producto && tiene_venta;
    r.capacidades.proteger = tiene_cliente && tiene_producto && tiene_venta && tiene_cantidad && tiene_costos;
    r.capacidades.anticipar = r.capacidades.recuperar;
    // The analyses count only real sales, current sales with a quantity and
    // an amount above zero: a file without one feeds no family, and the
    // sentence beneath the table says why; one whose sales carry no quantity
    // names it on each capability.
    const VentasReales reales = contar_ventas_reales(t);
    r.aviso_analisis = aviso_de(reales, n);
    r.sin_cantidad = reales.ventas > 0 && reales.con_cantidad == 0;
    // Must come after the assignments above, as it overrides them with the default Capacidades.
    if (reales.reales == 0) r.capacidades = Capacidades{};

    // movement table: groups in ascending key order (missing last), then by
    // line count, largest first, ties keeping that order
    using Clave = std::array<std::optional<std::string>, 3>;
    // Orders by type, then status, then treatment. std::optional's own "<" would put missing
    // values first, hence the two explicit tests. Equal keys return false, as std::map requires.
    auto menor = [](const Clave& a, const Clave& b) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (a[k] == b[k]) continue;
            if (!a[k]) return false;
            if (!b[k]) return true;
            return *a[k] < *b[k];
        }
        return false;
    };
    std::map<Clave, std::int64_t, decltype(menor)> grupos(menor);
    const ColumnaCeldas& tipo = t.columna("tipo_documento");
    const ColumnaCeldas& estado = t.columna("estado_documento");
    for (std::size_t i = 0; i < n; ++i)
        ++grupos[Clave{texto_grupo(tipo, i), texto_grupo(estado, i), texto_grupo(tratamiento, i)}];
    // Copied to a vector because the elements of a map cannot be reordered.
    std::vector<std::pair<Clave, std::int64_t>> orden(grupos.begin(), grupos.end());
    // For groups A, B and C with 2, 7 and 2 lines the result is B, A, C.
    std::stable_sort(orden.begin(), orden.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // Missing parts turn into empty text only here, once the order that depends on them is
    // settled.
    for (const auto& [k, lineas] : orden)
        v.tabla_movimientos.push_back({k[0].value_or(""), k[1].value_or(""), k[2].value_or(""), lineas});
    return v;
}

}  // namespace

}  // namespace core::validador

/*
 * Sorts sales lines into treatments and prints a report on the result. Text rules on document type
 * and state give a first verdict, cached per distinct pair, and a second pass over quantity and
 * net sale can turn a sale into an adjustment. The verdict is appended to the table as four
 * columns, which the report then groups and counts. Classification therefore has to run before the
 * report, which looks those columns up by name.
 */
#include "core/entrada/movimientos.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "core/entrada/lector.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"

namespace core::movimientos {

using namespace core::plataforma;

// The rules search for unaccented capitals, so every text passes through here first: " Devolución
// " becomes "DEVOLUCION". A cell that is not text is rendered as text and treated the same way.
std::string normalizar_valor(const Celda& valor) {
    if (valor.falta()) return "";
    const std::string t = valor.tipo == TipoCelda::texto ? std::string(valor.texto) : texto_de(valor);
    return quitar_marcas(mayusculas(recortar_vista(t)));
}

namespace {

bool contiene(const std::string& s, std::string_view parte) { return s.find(parte) != std::string::npos; }

// The first match wins, so the order carries meaning. "FACTURA CANCELADA" is excluded before the
// sale rule sees it, and "NOTA DE CREDITO FACTURA 12" is a credit note, not a sale. Both arguments
// must already be normalised. An empty type with a state that is not cancelled falls through to
// REVISAR.
Clasificacion regla(const std::string& tipo, const std::string& estado) {
    if (contiene(estado, "CANCEL") || contiene(tipo, "CANCEL")) return {"EXCLUIR", 0, 0, "Documento cancelado"};
    if (contiene(tipo, "MUESTRA")) return {"EXCLUIR", 0, 0, "Muestra comercial"};
    if (contiene(tipo, "DEVOLUC") || contiene(tipo, "DEVOLUCION")) return {"AJUSTE", 1, 0, "Devolución"};
    if (contiene(tipo, "BONIF")) return {"AJUSTE", 1, 0, "Bonificación"};
    // "NC" counts only at the start of the type. Searched for anywhere, it would also match inside
    // "FACTURA FINANCIERA" and turn that sale into a credit note.
    if (contiene(tipo, "NOTA DE CREDITO") || contiene(tipo, "NOTA CREDITO") || tipo.rfind("NC", 0) == 0)
        return {"AJUSTE", 1, 0, "Nota de crédito"};
    if (contiene(tipo, "FACTURA")) return {"VENTA", 1, 1, "Factura comercial"};
    return {"REVISAR", 0, 0, "Movimiento no reconocido"};
}

// NaN stands for missing, unparseable or non-numeric cells; the caller reads it as "unknown" and
// leaves the line's verdict alone.
double numero_de(const ColumnaCeldas& c, std::size_t i) {
    switch (c.tipo(i)) {
        case TipoCelda::entero:
        case TipoCelda::real: return c.real_o_nan(i);
        case TipoCelda::texto:
            if (auto x = real_desde_texto(c.texto(i))) return *x;
            return std::nan("");
        default: return std::nan("");
    }
}

// Key of a type/state pair for the per-table cache of rule results.
std::string clave_celda(const Celda& c) {
    // The leading byte keeps kinds apart: a missing cell, an empty text and a number written like
    // a text get different keys.
    if (c.falta()) return std::string(1, '\0');
    if (c.tipo == TipoCelda::texto) return "t" + std::string(c.texto);
    return "v" + texto_de(c);
}

}  // namespace

Clasificacion clasificar_movimiento(const Celda& tipo_documento, const Celda& estado_documento) {
    return regla(normalizar_valor(tipo_documento), normalizar_valor(estado_documento));
}

TablaCeldas clasificar_dataframe(const TablaCeldas& dataframe) {
    TablaCeldas copia = dataframe;
    // The move selects the overload that works in place. Passing the plain name would pick this
    // same function again and recurse without end.
    return clasificar_dataframe(std::move(copia));
}

TablaCeldas clasificar_dataframe(TablaCeldas&& t) {
    // These references point into the table being extended, so their last use comes before the
    // first column is appended below.
    const ColumnaCeldas& tipo = t.columna("tipo_documento");
    const ColumnaCeldas& estado = t.columna("estado_documento");
    const ColumnaCeldas& cantidad = t.columna("cantidad");
    const ColumnaCeldas& venta = t.columna("venta_neta");
    const std::size_t n = t.filas();

    // the rule depends only on the pair of texts: classify each pair once
    std::vector<Clasificacion> distintas;
    std::unordered_map<std::string, std::size_t> indice;
    std::vector<std::uint32_t> por_fila(n);
    std::string clave;
    for (std::size_t i = 0; i < n; ++i) {
        const Celda ct = tipo.celda(i), ce = estado.celda(i);
        clave = clave_celda(ct);
        // The separator marks where the type ends. Without it, type "at" with state "b" and type
        // "a" with state "tb" would both give "tattb" and share one verdict.
        clave.push_back('\x1f');
        clave += clave_celda(ce);
        auto it = indice.find(clave);
        if (it == indice.end()) {
            // The size is read before the push, so it is the index the new verdict is about to
            // take.
            it = indice.emplace(clave, distintas.size()).first;
            distintas.push_back(clasificar_movimiento(ct, ce));
        }
        por_fila[i] = static_cast<std::uint32_t>(it->second);
    }
    static const Clasificacion AJUSTES[4] = {{"AJUSTE", 1, 0, "Producto sin cobro (bonificación en especie)"},
                                             {"AJUSTE", 1, 0, "Sin cantidad ni importe comercial"},
                                             {"AJUSTE", 1, 0, "Ajuste de unidades sin venta positiva"},
                                             {"AJUSTE", 1, 0, "Movimiento sin unidades positivas"}};

    ColumnaCeldas tratamiento("tratamiento_movimiento"), afecta("afecta_venta"), evento("genera_evento_compra"),
        motivo("motivo_clasificacion");
    tratamiento.reservar(n, n * 6);
    afecta.reservar(n);
    evento.reservar(n);
    motivo.reservar(n, n * 18);
    for (std::size_t i = 0; i < n; ++i) {
        // A pointer lets one row switch to an adjustment without altering the cached verdict that
        // other rows share.
        const Clasificacion* c = &distintas[por_fila[i]];
        if (c->tratamiento == "VENTA") {
            const double q = numero_de(cantidad, i), v = numero_de(venta, i);
            // Both figures must be known to overrule a sale; with either one NaN the line stays
            // VENTA.
            if (!std::isnan(q) && !std::isnan(v) && (q <= 0 || v <= 0)) {
                // Quantity 5 with amount 0 is goods without charge, 0 with 0 has neither, -2 with
                // 50 is a unit adjustment, and 0 with 30 reaches the last case.
                if (q > 0 && v == 0) c = &AJUSTES[0];
                else if (q == 0 && v == 0) c = &AJUSTES[1];
                else if (q < 0) c = &AJUSTES[2];
                else c = &AJUSTES[3];
            }
        }
        tratamiento.agregar_texto(c->tratamiento);
        afecta.agregar_entero(c->afecta_venta);
        evento.agregar_entero(c->genera_evento_compra);
        motivo.agregar_texto(c->motivo);
    }
    t.agregar_columna(std::move(tratamiento));
    t.agregar_columna(std::move(afecta));
    t.agregar_columna(std::move(evento));
    t.agregar_columna(std::move(motivo));
    return std::move(t);
}

namespace {

// Text of a grouping key; nothing for a missing cell (missing sorts last).
std::optional<std::string> clave_grupo(const ColumnaCeldas& c, std::size_t i) {
    const Celda v = c.celda(i);
    if (v.falta()) return std::nullopt;
    return v.tipo == TipoCelda::texto ? std::string(v.texto) : texto_de(v);
}

// Two missing keys compare as equal, which keeps this a strict ordering as std::map requires.
bool menor_clave(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return a.has_value() && !b.has_value();
    return *a < *b;
}

}  // namespace

void mostrar_resumen(const TablaCeldas& df) {
    const std::string igual(100, '='), guion(100, '-');
    imprimir("");
    imprimir(igual);
    imprimir(" ORBEL COMERCIAL - CLASIFICACIÓN DE MOVIMIENTOS");
    imprimir(igual);
    imprimir("");
    const std::vector<std::string> claves = {"tipo_documento", "estado_documento", "tratamiento_movimiento",
                                             "motivo_clasificacion"};
    using Clave = std::vector<std::optional<std::string>>;
    struct Acumulado {
        std::int64_t lineas = 0;
        double neta = 0, total = 0;
    };
    auto cmp = [](const Clave& a, const Clave& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), menor_clave);
    };
    std::map<Clave, Acumulado, decltype(cmp)> grupos(cmp);
    const ColumnaCeldas& neta = df.columna("venta_neta");
    // This column is optional: without it the report still shows the total, as zeros.
    const ColumnaCeldas* total = df.buscar("venta_con_impuestos");
    for (std::size_t i = 0; i < df.filas(); ++i) {
        Clave k;
        for (const auto& c : claves) k.push_back(clave_grupo(df.columna(c), i));
        auto& a = grupos[k];
        ++a.lineas;
        const double x = neta.real_o_nan(i);
        // A single NaN added here would make the whole group's sum NaN, so unknown amounts are
        // skipped while their line still counts.
        if (!std::isnan(x)) a.neta += x;
        if (total) {
            const double y = total->real_o_nan(i);
            if (!std::isnan(y)) a.total += y;
        }
    }
    std::vector<std::pair<Clave, Acumulado>> filas(grupos.begin(), grupos.end());
    // The map delivers groups in key order, and the stable sort keeps that order among groups with
    // equal line counts.
    std::stable_sort(filas.begin(), filas.end(),
                     [](const auto& a, const auto& b) { return a.second.lineas > b.second.lineas; });
    TablaCeldas tabla;
    tabla.fijar_filas(filas.size());
    for (std::size_t j = 0; j < claves.size(); ++j) {
        ColumnaCeldas c(claves[j]);
        for (const auto& f : filas) {
            if (f.first[j]) c.agregar_texto(*f.first[j]);
            else c.agregar_nulo();
        }
        tabla.agregar_columna(std::move(c));
    }
    ColumnaCeldas lineas("Lineas"), vn("VentaNeta"), vt("VentaConImpuestos");
    for (const auto& f : filas) {
        lineas.agregar_entero(f.second.lineas);
        vn.agregar_real(f.second.neta);
        vt.agregar_real(f.second.total);
    }
    tabla.agregar_columna(std::move(lineas));
    tabla.agregar_columna(std::move(vn));
    tabla.agregar_columna(std::move(vt));
    imprimir(core::lector::tabla_como_texto(tabla));
    imprimir(guion);
    imprimir("RESUMEN GENERAL");
    // The comparator is a function pointer, so it must be passed in; a default-constructed map
    // would hold a null one.
    std::map<std::optional<std::string>, std::int64_t, decltype(&menor_clave)> tipos(&menor_clave);
    const ColumnaCeldas& trat = df.columna("tratamiento_movimiento");
    for (std::size_t i = 0; i < df.filas(); ++i) ++tipos[clave_grupo(trat, i)];
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> orden(tipos.begin(), tipos.end());
    std::stable_sort(orden.begin(), orden.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::int64_t revisar = 0;
    for (const auto& [k, n] : orden) {
        const std::string nombre = k.value_or("nan");
        if (nombre == "REVISAR") revisar = n;
        // The size test guards an unsigned subtraction, which would wrap to a huge padding for
        // longer names. "VENTA" gets 7 spaces to fill 12.
        std::string izq = nombre + std::string(nombre.size() < 12 ? 12 - nombre.size() : 0, ' ');
        const std::string cuenta = miles_entero(n);
        imprimir(izq + std::string(cuenta.size() < 10 ? 10 - cuenta.size() : 0, ' ') + cuenta + " líneas");
    }
    imprimir("");
    if (revisar > 0)
        imprimir("AVISO | Hay " + miles_entero(revisar) + " líneas con movimientos que requieren revisión.");
    else imprimir("OK | Todos los movimientos fueron clasificados automáticamente.");
}

}  // namespace core::movimientos

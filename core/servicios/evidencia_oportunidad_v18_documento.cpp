// Cell texts of the evidence tables and the document as plain text.
#include <cmath>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/evidencia_oportunidad_v18.hpp"

namespace core::servicios::evidencia_oportunidad_v18 {

namespace pf = core::plataforma;

// These names are more than headings: the evidence table uses them as keys to read each Registro,
// and _cell picks the format by comparing them. Renaming one here alone would break both the
// lookup and the format. The list is built once and returned by reference.
const std::vector<std::string>& COLUMNAS_EVIDENCIA() {
    static const std::vector<std::string> c{"Evidencia", "Fecha", "Factura", "Cliente", "SKU",
                                            "Producto",  "Cantidad", "Venta", "Costo", "Margen %"};
    return c;
}

// Kept apart from the base columns because they are appended only for the opportunity types that
// muestra_unitarios accepts.
const std::vector<std::string>& COLUMNAS_UNITARIAS() {
    static const std::vector<std::string> c{"P.U.", "C.U.", "Margen/U"};
    return c;
}

// The match is exact, so a new money column has to be added here or _cell will print it as plain
// text.
bool columna_dinero(const std::string& c) {
    return c == "Costo" || c == "C.U." || c == "P.U." || c == "Venta" || c == "Margen/U";
}

bool columna_derecha(const std::string& c) { return columna_dinero(c) || c == "Cantidad" || c == "Margen %"; }

namespace {

// The value as a number: numbers as they are, texts holding a decimal number.
std::optional<double> numero(const Valor& v) {
    if (const auto* e = std::get_if<std::int64_t>(&v)) return static_cast<double>(*e);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    // A text that holds no number gives no result, which lets callers print it as it stands
    // instead of showing a wrong figure.
    if (const auto* s = std::get_if<std::string>(&v)) return pf::real_desde_texto(*s);
    return std::nullopt;
}

// Only a numeric zero, a null or an empty text qualifies. The text "0" does not, but numero then
// reads it as zero, so it ends up the same.
bool cero_o_vacio(const Valor& v) {
    if (pf::es_nulo(v)) return true;
    if (const auto* s = std::get_if<std::string>(&v)) return s->empty();
    if (const auto* e = std::get_if<std::int64_t>(&v)) return *e == 0;
    if (const auto* d = std::get_if<double>(&v)) return *d == 0.0;
    return false;
}

// A negative amount carries its minus sign after the currency symbol, as in "$-5.00".
std::string dinero_signo_tras(double n) {
    const std::string m = pf::miles(n, 2);
    return !m.empty() && m[0] == '-' ? "$-" + m.substr(1) : "$" + m;
}

}  // namespace

// Null and empty values count as a zero amount here, so a caller that needs to tell them apart
// must test first, as _cell does for null. Text that is not a number is returned unchanged.
std::string _money(const Valor& v) {
    const Valor base = cero_o_vacio(v) ? Valor{0.0} : v;
    const auto n = numero(base);
    return n ? dinero_signo_tras(*n) : pf::texto_valor(v);
}

std::string _cell(const Valor& v, const std::string& columna) {
    if (columna_dinero(columna)) return pf::es_nulo(v) ? "N/D" : _money(v);
    // A missing quantity reads as zero, whereas a null amount or margin reads "N/D".
    if (columna == "Cantidad") {
        const auto n = numero(cero_o_vacio(v) ? Valor{0.0} : v);
        return n ? pf::miles(*n, 2) : pf::texto_valor(v);
    }
    if (columna == "Margen %") {
        if (pf::es_nulo(v)) return "N/D";
        const auto n = numero(v);
        // The value is already a percentage and is not multiplied: 12.5 is shown as "12.5%".
        return n ? pf::miles(*n, 1) + "%" : pf::texto_valor(v);
    }
    return celda_detalle(v);
}

// Only null and empty text become a dash. A zero is a real value and stays visible, for example as
// a score of 0.
std::string celda_detalle(const Valor& v) {
    if (pf::es_nulo(v)) return "—";
    if (const auto* s = std::get_if<std::string>(&v); s && s->empty()) return "—";
    return pf::texto_valor(v);
}

namespace {

// The evidencia flag chooses between formatting by column name and plain cell text. The detail
// table passes false because its columns are its own. An empty table still prints its heading with
// a count of 0.
void tabla_texto(std::string& out, const std::string& titulo, const std::vector<std::string>& columnas,
                 const std::vector<Registro>& filas, bool evidencia) {
    out += "\n== " + titulo + " (" + std::to_string(filas.size()) + ")\n";
    out += pf::unir(columnas, " | ") + "\n";
    for (const Registro& f : filas) {
        std::vector<std::string> celdas;
        for (const auto& c : columnas) celdas.push_back(evidencia ? _cell(f[c], c) : celda_detalle(f[c]));
        out += pf::unir(celdas, " | ") + "\n";
    }
}

void bloque(std::string& out, const std::string& titulo, const std::string& cuerpo) {
    out += "\n[" + titulo + "]\n" + (cuerpo.empty() ? std::string("—") : cuerpo) + "\n";
}

}  // namespace

// Builds the text in a fixed reading order. The story, the reading and the comparison are written
// even when empty, with a dash as body, while the later blocks appear only when they have content.
std::string texto_documento(const ExplicacionOportunidad& x) {
    std::string out;
    const auto& o = x.oportunidad;
    out += x.titulo + "\n";
    out += "Cliente: " + celda_detalle(o["cliente"]) + " · Score: " + celda_detalle(o["score"]) +
           " · Estado: " + celda_detalle(o["estado"]) + "\n";
    if (x.alerta_sin_evidencia) out += "Caso no confirmado por la evidencia vigente.\n";
    out += "Familia: " + detalle::o_bien(x.familia, "—") + " · Corte: " + x.corte +
           " · Periodo reciente: " + x.periodo_reciente + "\n";
    // Keeps the first ten characters, which are the date part of a year-month-day timestamp. A
    // shorter text is kept whole, since substr limits the count to what is there.
    if (x.reactivacion) out += "Reactivación: " + x.reactivacion->fecha_reactivacion.substr(0, 10) + "\n";
    // Either part may be empty, in which case the join leaves a stray space at one end for
    // recortar to remove.
    if (!x.objeto.empty() || !x.clasificacion_lectura.empty())
        out += "Objeto: " + pf::recortar(x.objeto + " " + x.clasificacion_lectura) + "\n";
    bloque(out, "HISTORIA", x.historia);
    bloque(out, x.titulo_lectura, x.resumen);
    bloque(out, x.titulo_comparacion, x.comparacion);
    if (!x.por_que_importa.empty()) bloque(out, "POR QUÉ IMPORTA", x.por_que_importa);
    if (!x.causa_observable.empty()) bloque(out, "CAUSA OBSERVABLE", x.causa_observable);
    if (!x.recurrencia.empty()) bloque(out, "RECURRENCIA", x.recurrencia);
    if (!x.nota.empty()) bloque(out, "NOTA", x.nota);
    if (!x.detalle_columnas.empty() && !x.detalle_filas.empty())
        tabla_texto(out, detalle::o_bien(x.detalle_titulo, "DETALLE"), x.detalle_columnas, x.detalle_filas, false);
    // This is a copy, so adding the unit columns does not alter the shared static list for later
    // calls.
    std::vector<std::string> columnas = COLUMNAS_EVIDENCIA();
    if (muestra_unitarios(x.tipo))
        columnas.insert(columnas.end(), COLUMNAS_UNITARIAS().begin(), COLUMNAS_UNITARIAS().end());
    tabla_texto(out, "EVIDENCIA PRINCIPAL", columnas, x.principal, true);
    tabla_texto(out, "HISTÓRICO", columnas, x.historico, true);
    // Purchases from before the reactivation use the base columns only, even when the two tables
    // above include the unit ones. The table is left out entirely when there are no such rows.
    if (!x.historico_pre_reactivacion.empty())
        tabla_texto(out, "HISTÓRICO ANTES DE LA REACTIVACIÓN", COLUMNAS_EVIDENCIA(), x.historico_pre_reactivacion, true);
    return out;
}

}  // namespace core::servicios::evidencia_oportunidad_v18

// Cell texts of the evidence tables and the document as plain text.
#include <cmath>

#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/evidencia/evidencia_oportunidad.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace core::servicios::evidencia_oportunidad_v18 {

namespace pf = core::plataforma;

// Base columns of the evidence tables, in print order. Each name is also the key used to read the
// row and the text that _cell tests to pick a format, so a renamed column must change in the rows,
// here and in the predicates below together.
const std::vector<std::string>& COLUMNAS_EVIDENCIA() {
    static const std::vector<std::string> c{"Evidencia", "Fecha",    "Factura", "Cliente", "SKU",
                                            "Producto",  "Cantidad", "Venta",   "Costo",   "Margen %"};
    return c;
}

// Unit columns that texto_documento appends after the base ones when muestra_unitarios accepts the
// case type. The table of purchases before a reactivation is printed without them.
const std::vector<std::string>& COLUMNAS_UNITARIAS() {
    static const std::vector<std::string> c{"P.U.", "C.U.", "Margen/U"};
    return c;
}

// Exact, case-sensitive match on the column name. _cell relies on it to send a value through
// _money and to show N/D when the value is null.
bool columna_dinero(const std::string& c) {
    return c == "Costo" || c == "C.U." || c == "P.U." || c == "Venta" || c == "Margen/U";
}

// Built on columna_dinero, so a money column added there is covered here as well; only the two
// numeric columns that are not money are named apart.
bool columna_derecha(const std::string& c) { return columna_dinero(c) || c == "Cantidad" || c == "Margen %"; }

namespace {

// The value as a number: numbers as they are, texts holding a decimal number.
std::optional<double> numero(const Valor& v) {
    // The variant is tried type by type; a null or any other alternative falls through to nullopt,
    // which callers answer with the plain text of the value.
    if (const auto* e = std::get_if<std::int64_t>(&v)) return static_cast<double>(*e);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) return pf::real_desde_texto(*s);
    return std::nullopt;
}

// Null, empty text and a numeric zero count as the same thing. The text "0" does not: it returns
// false and is left for numero to parse.
bool cero_o_vacio(const Valor& v) {
    if (pf::es_nulo(v)) return true;
    if (const auto* s = std::get_if<std::string>(&v)) return s->empty();
    if (const auto* e = std::get_if<std::int64_t>(&v)) return *e == 0;
    if (const auto* d = std::get_if<double>(&v)) return *d == 0.0;
    return false;
}

}  // namespace

// Null or empty text becomes 0.0 and is printed as an amount with two decimals, while text that
// holds no number comes out as it was. The fallback uses v and not base, so the original text is
// kept.
std::string _money(const Valor& v) {
    const Valor base = cero_o_vacio(v) ? Valor{0.0} : v;
    const auto n = numero(base);
    return n ? pf::dinero(*n, 2) : pf::texto_valor(v);
}

std::string _cell(const Valor& v, const std::string& columna) {
    // Null is tested before _money, which would otherwise turn it into a zero amount. An empty
    // text still reaches _money and prints as zero.
    if (columna_dinero(columna)) return pf::es_nulo(v) ? "N/D" : _money(v);
    // A missing quantity prints as zero, unlike money and margin, where null means N/D.
    if (columna == "Cantidad") {
        const auto n = numero(cero_o_vacio(v) ? Valor{0.0} : v);
        return n ? pf::miles(*n, 2) : pf::texto_valor(v);
    }
    // The value is already a percentage, so it is not multiplied by 100: 12.3 prints as "12.3%". A
    // zero margin is a real figure and stays visible.
    if (columna == "Margen %") {
        if (pf::es_nulo(v)) return "N/D";
        const auto n = numero(v);
        return n ? pf::miles(*n, 1) + "%" : pf::texto_valor(v);
    }
    return celda_detalle(v);
}

// Only null and empty text count as missing here; a numeric zero is still printed as a value.
std::string celda_detalle(const Valor& v) {
    if (pf::es_nulo(v)) return "—";
    if (const auto* s = std::get_if<std::string>(&v); s && s->empty()) return "—";
    return pf::texto_valor(v);
}

std::string cabecera_documento(const ExplicacionOportunidad& x) {
    const auto& o = x.oportunidad;
    const std::string cliente = detalle::o_bien(detalle::texto(o["cliente"]), "Cliente");
    // A missing score is shown as "0/100". The dash further down is for a score that is present
    // but cannot be read as a number.
    const Valor score = detalle::texto(o["score"]).empty() ? Valor{0.0} : o["score"];
    const auto n = numero(score);
    std::string linea = cliente + " · " + detalle::o_bien(x.titulo, "OPORTUNIDAD") + " · " +
                        (n ? pf::fijo(*n, 0) + "/100" : std::string("—"));
    // The done state is tested first, so a state accepted by both predicates is labelled HECHA and
    // not PERDIDA.
    if (vocabulario_casos::estado_hecho(o["estado"])) linea += " · HECHA";
    else if (vocabulario_casos::estado_de_cierre(o["estado"])) linea += " · PERDIDA";
    // Independent of the state: a closed case can carry this suffix after its HECHA or PERDIDA
    // mark.
    if (x.alerta_sin_evidencia) linea += " · EVIDENCIA NO VIGENTE";
    return linea;
}

std::string subtitulo_documento(const ExplicacionOportunidad& x) {
    return "Familia: " + detalle::o_bien(x.familia, "—") + "   ·   Corte: " + detalle::o_bien(x.corte, "—") +
           "   ·   Periodo reciente: " + detalle::o_bien(x.periodo_reciente, "—");
}

// Builds the blocks in the order texto_documento prints them. The reading and the comparison are
// added in every case, with fallback titles and a dash for empty text, so the result has at least
// two blocks; the others appear only when their field has content.
std::vector<BloqueEvidencia> bloques_documento(const ExplicacionOportunidad& x) {
    std::vector<BloqueEvidencia> b;
    if (x.alerta_sin_evidencia)
        b.push_back({"REVISIÓN NECESARIA",
                     "La oportunidad existe en el histórico, pero los datos visibles no sostienen la señal. No debe "
                     "interpretarse como una pérdida confirmada.",
                     "alerta"});
    if (x.reactivacion && !x.reactivacion->fecha_reactivacion.empty()) {
        const std::string crudo = x.reactivacion->fecha_reactivacion;
        std::vector<std::string> partes;
        std::string actual;
        // The first ten characters drop a time part: "2024-03-15T10:00" is split as "2024-03-15".
        // A shorter text is taken whole.
        for (char ch : crudo.substr(0, 10)) {
            if (ch == '-') {
                partes.push_back(actual);
                actual.clear();
            } else {
                actual += ch;
            }
        }
        // The last piece has no hyphen after it, so the loop leaves it in actual; without this
        // push a full date would give two pieces and miss the reordering.
        partes.push_back(actual);
        // Year, month and day are turned round: 2024-03-15 becomes 15/03/2024. A text that does
        // not split into three pieces is printed as received.
        const std::string fecha = partes.size() == 3 ? partes[2] + "/" + partes[1] + "/" + partes[0] : crudo;
        b.push_back(
            {"NUEVA ETAPA OPERATIVA",
             "El cliente retomó actividad el " + fecha +
                 ". DORVA trata esa compra como el inicio de una nueva etapa comercial; lo anterior se conserva "
                 "para contexto, pero no se mezcla con la evaluación vigente.",
             "objeto"});
    }
    if (!x.objeto.empty() || !x.clasificacion_lectura.empty()) {
        std::string texto = x.objeto;
        if (!x.clasificacion_lectura.empty())
            texto += (texto.empty() ? "" : "\n") + std::string("Lectura comercial: ") + x.clasificacion_lectura;
        b.push_back({"OBJETO / ALCANCE DE LA OPORTUNIDAD", texto, "objeto"});
    }
    if (!x.historia.empty()) b.push_back({"LECTURA DEL CASO", x.historia, "historia"});
    b.push_back({detalle::o_bien(x.titulo_lectura, "LECTURA DORVA"), detalle::o_bien(x.resumen, "—"), "principal"});
    b.push_back({detalle::o_bien(x.titulo_comparacion, "EVIDENCIA QUE SUSTENTA LA SEÑAL"),
                 detalle::o_bien(x.comparacion, "—"), "principal"});
    if (!x.por_que_importa.empty()) b.push_back({"POR QUÉ ESTE CASO MERECE ATENCIÓN", x.por_que_importa, "impacto"});
    // Cause, pattern and note share one block with an empty title. Their headings travel inside
    // the text, because texto_bloque prints no title line for that block.
    std::vector<std::string> cierre;
    if (!x.causa_observable.empty()) cierre.push_back("CAUSA OBSERVABLE\n" + x.causa_observable);
    if (!x.recurrencia.empty()) cierre.push_back("LECTURA DEL PATRÓN\n" + x.recurrencia);
    if (!x.nota.empty()) cierre.push_back("CONTEXTO / ACLARACIÓN\n" + x.nota);
    if (!cierre.empty()) b.push_back({"", pf::unir(cierre, "\n\n"), "normal"});
    return b;
}

// An empty body becomes a dash so that a titled block is not left bare; an empty title adds no
// blank line.
std::string texto_bloque(const BloqueEvidencia& b) {
    const std::string cuerpo = b.texto.empty() ? "—" : b.texto;
    return b.titulo.empty() ? cuerpo : b.titulo + "\n" + cuerpo;
}

std::string titulo_historico(const std::string& tipo) {
    if (tipo == "RECOMPRA_VENCIDA" || tipo == "CROSS_SELL" || tipo == "RECUPERAR_CLIENTE" ||
        tipo == "PROXIMA_COMPRA_CLIENTE" || tipo == "CAIDA_FACTURACION")
        return "HISTÓRICO RESTANTE DE COMPRAS DEL CLIENTE · auditoría";
    if (tipo == "PRODUCTO_SIN_RECOMPRA") return "HISTÓRICO RESTANTE DE LOS PRODUCTOS AFECTADOS · auditoría";
    if (tipo == "RECOMPRA_PROXIMA") return "HISTÓRICO RESTANTE DEL PRODUCTO · auditoría";
    return "HISTÓRICO RESTANTE · auditoría";
}

namespace {

// The flag picks the cell format. Evidence rows hold raw values that _cell formats by column name;
// detail rows go through celda_detalle, which leaves ready-made text such as "45.3%" unchanged.
void tabla_texto(std::string& out, const std::string& titulo, const std::vector<std::string>& columnas,
                 const std::vector<Registro>& filas, bool evidencia) {
    out += "\n== " + titulo + "\n";
    out += pf::unir(columnas, " | ") + "\n";
    for (const Registro& f : filas) {
        std::vector<std::string> celdas;
        for (const auto& c : columnas) celdas.push_back(evidencia ? _cell(f[c], c) : celda_detalle(f[c]));
        out += pf::unir(celdas, " | ") + "\n";
    }
}

}  // namespace

std::string texto_documento(const ExplicacionOportunidad& x) {
    std::string out = cabecera_documento(x) + "\n" + subtitulo_documento(x) + "\n";
    for (const auto& b : bloques_documento(x)) out += "\n" + texto_bloque(b) + "\n";
    // Both lists are needed: a title and header with no rows under them would say nothing.
    if (!x.detalle_columnas.empty() && !x.detalle_filas.empty())
        tabla_texto(out, detalle::o_bien(x.detalle_titulo, TITULO_DETALLE_DEFECTO), x.detalle_columnas, x.detalle_filas,
                    false);
    // A copy on purpose, since the unit columns are inserted into it and the shared static list
    // must keep its ten names for later calls.
    std::vector<std::string> columnas = COLUMNAS_EVIDENCIA();
    if (muestra_unitarios(x.tipo))
        columnas.insert(columnas.end(), COLUMNAS_UNITARIAS().begin(), COLUMNAS_UNITARIAS().end());
    // With the alert set, the missing table gets no note here, because bloques_documento has
    // already opened with the block that says the visible data do not support the signal.
    if (!x.principal.empty()) tabla_texto(out, TITULO_EVIDENCIA_CLAVE, columnas, x.principal, true);
    else if (!x.alerta_sin_evidencia) out += "\n" + std::string(NOTA_SIN_FACTURA) + "\n";
    if (!x.historico.empty()) tabla_texto(out, titulo_historico(x.tipo), columnas, x.historico, true);
    else out += "\n" + std::string(NOTA_SIN_HISTORICO) + "\n";
    if (!x.historico_pre_reactivacion.empty())
        tabla_texto(out, TITULO_PRE_REACTIVACION, COLUMNAS_EVIDENCIA(), x.historico_pre_reactivacion, true);
    return out;
}

}  // namespace core::servicios::evidencia_oportunidad_v18

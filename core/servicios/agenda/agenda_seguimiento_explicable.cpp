/*
 * Turns the loosely typed records of an opportunity into the texts and HTML that explain it.
 * Values pass through presente or cuenta and then through small formatters that replace missing
 * data with fixed fallbacks. jerarquia_senales picks one main motive from the stored signal text
 * by walking the family's ordered rules, and senales_secundarias_html renders that result.
 * por_que_ahora_vigente follows a separate path: it looks for an estimated date in the stored text
 * and words it against the consultation day and the data cut. No changing state is shared; the
 * rule table is built once and then only read.
 */
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"

#include <cctype>
#include <cmath>
#include <string_view>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/plataforma/html.hpp"

namespace core::servicios::agenda_seguimiento_explicable {

namespace pf = core::plataforma;

namespace {

// The text form of a value: texts unchanged, integers as digits, reals in
// their shortest form ("12.0"), "True"/"False".
std::string texto_de(const Valor& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return pf::texto_valor(v);
}

// Missing and unreadable values both come back empty. A present text may still read as NaN, which
// is why importe tests the result again.
std::optional<double> numero(const Valor& v) {
    if (!presente(v)) return std::nullopt;
    return pf::real_desde_valor(v);
}

std::optional<Fecha> fecha_iso_inicial(const Valor& v) {
    if (!presente(v)) return std::nullopt;
    // Cutting to ten characters lets a timestamp such as "2026-08-31T10:00" be read as its day.
    // The length test must come first, because the separator checks index positions 4 and 7.
    const std::string t = texto_de(v).substr(0, 10);
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    return pf::fecha_desde_iso(t);
}

// The first value that counts, or missing.
Valor primero_que_cuenta(std::initializer_list<Valor> valores) {
    // The order of the list is the order of preference. Zero, false and empty text are passed
    // over, unlike a test with presente.
    for (const auto& v : valores)
        if (cuenta(v)) return v;
    return Valor{};
}

// Splits at every middle dot or vertical bar; pieces trimmed, empty ones dropped.
std::vector<std::string> partes(std::string_view texto) {
    std::vector<std::string> r;
    std::size_t inicio = 0;
    // Closes the piece that began at `inicio`, so it has to run before `inicio` moves past the
    // separator.
    auto cerrar = [&](std::size_t fin) {
        std::string p = pf::recortar(texto.substr(inicio, fin - inicio));
        if (!p.empty()) r.push_back(std::move(p));
    };
    for (std::size_t i = 0; i < texto.size();) {
        if (texto[i] == '|') {
            cerrar(i);
            inicio = ++i;
        } else if (static_cast<unsigned char>(texto[i]) == 0xC2 && i + 1 < texto.size() &&
                   static_cast<unsigned char>(texto[i + 1]) == 0xB7) {
            // The middle dot takes two bytes in UTF-8, C2 B7, and both must be skipped or the next
            // piece would start with a stray byte. "A · B|C" gives A, B and C.
            cerrar(i);
            i += 2;
            inicio = i;
        } else {
            ++i;
        }
    }
    // The last piece has no separator after it and would be lost without this call.
    cerrar(texto.size());
    return r;
}

std::string reemplazar(std::string s, std::string_view de, std::string_view por) {
    // The search resumes after the inserted text, so a replacement that contains `de` is not
    // replaced again. `de` must not be empty, since an empty pattern matches at every position and
    // the loop would not end.
    for (std::size_t p = s.find(de); p != std::string::npos; p = s.find(de, p + por.size()))
        s.replace(p, de.size(), por);
    return s;
}

bool es_digito(char c) { return c >= '0' && c <= '9'; }

// The date after the first "Fecha estimada:" marker (any case, blanks allowed
// after the colon) that is followed by dd/mm/yyyy or yyyy-mm-dd; "" when none.
std::string fecha_estimada_cruda(const std::string& texto) {
    static constexpr std::string_view MARCA = "fecha estimada:";
    // The marker is compared at each position, lowering ASCII letters by hand so that the result
    // does not depend on the locale. The loop condition keeps the comparison inside the text.
    for (std::size_t p = 0; p + MARCA.size() <= texto.size(); ++p) {
        bool igual = true;
        for (std::size_t k = 0; k < MARCA.size() && igual; ++k) {
            char c = texto[p + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            igual = c == MARCA[k];
        }
        if (!igual) continue;
        std::size_t q = p + MARCA.size();
        while (q < texto.size() && std::isspace(static_cast<unsigned char>(texto[q]))) ++q;
        const std::string resto = texto.substr(q, 10);
        // A marker with too little text after it does not end the search; a later marker may still
        // carry a full date.
        if (resto.size() < 10) continue;
        // In `forma` a 'd' stands for any digit and other characters must match exactly. Only the
        // shape is checked, so 99/99/2026 passes here and it is left to the caller's parse to
        // decide whether the day exists.
        auto patron = [&](const char* forma) {
            for (std::size_t k = 0; k < 10; ++k)
                if (forma[k] == 'd' ? !es_digito(resto[k]) : resto[k] != forma[k]) return false;
            return true;
        };
        if (patron("dd/dd/dddd") || patron("dddd-dd-dd")) return resto;
    }
    return "";
}

constexpr const char* EXPLICACION_PRECIO =
    "El precio observado está por debajo de una referencia comparable; revise si corresponde a una condición "
    "comercial autorizada.";

}  // namespace

// ---- Values -------------------------------------------------------------------------

bool presente(const Valor& v) {
    if (pf::es_nulo(v)) return false;
    if (const auto* d = std::get_if<double>(&v)) return !std::isnan(*d);
    return true;
}

bool cuenta(const Valor& v) {
    if (!presente(v)) return false;
    if (const auto* s = std::get_if<std::string>(&v)) return !s->empty();
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
    // Null, text, boolean and integer have been ruled out by now, so a real is what remains. A new
    // alternative in Valor would need its own branch above, because std::get throws on a type
    // mismatch.
    return std::get<double>(v) != 0.0;
}

std::string html(const Valor& valor) {
    if (!presente(valor)) return "";
    return core::plataforma::escapar_html(texto_de(valor));
}

std::string importe(const Valor& valor) {
    const auto v = numero(valor);
    // A value that is not a number is shown as a missing one, never as "$nan".
    if (!v || std::isnan(*v)) return "N/D";
    return pf::dinero(*v, 0, "N/D");
}

std::string fec(const Valor& valor) {
    if (!cuenta(valor)) return "Sin fecha";
    const auto f = fecha_iso_inicial(valor);
    return f ? pf::texto_dmy(*f) : "Sin fecha";
}

std::string puntos(const Valor& valor) {
    const auto v = numero(valor);
    return v ? pf::fijo(*v, 1) : "N/D";
}

std::string color_familia(const Valor& familia) {
    // The name is upper-cased before the comparisons, so a family stored in lower case gets the
    // same colour.
    const std::string f = cuenta(familia) ? pf::mayusculas(texto_de(familia)) : "";
    if (f == "RECUPERAR") return "#B54734";
    if (f == "CRECER") return "#25775F";
    if (f == "VIZAZIZO") return "#9A671B";
    if (f == "ANTICIPAR") return "#37649D";
    if (f == "PRIORIZAR") return "#69529B";
    return "#5E6874";
}

// The colour comes from the fixed list in color_familia and goes into the style unescaped, while
// family and title pass through html. Give the title as plain text: markup in it would be shown
// literally, and text already escaped would be escaped twice. A family that does not count is
// labelled OPORTUNIDAD and gets the fallback colour.
std::string _cabecera(const Valor& familia, const Valor& corte, const Valor& titulo) {
    const std::string color = color_familia(familia);
    return "<div style=\"border-left:5px solid " + color +
           ";padding-left:12px\"><p style=\"font-size:12px;color:" + color + ";font-weight:700\">" +
           html(cuenta(familia) ? familia : Valor{std::string("OPORTUNIDAD")}) + " · CORTE " + html(Valor{fec(corte)}) +
           "</p><h2 style=\"margin-top:2px\">" + html(titulo) + "</h2></div>";
}

std::optional<Periodos> periodos_comparacion(const Valor& corte) {
    const auto fin = fecha_iso_inicial(corte);
    if (!fin) return std::nullopt;
    // Both ends of a window are included, so 90 days means subtracting 89. A cut on 2026-08-31
    // gives 2026-06-03 to 2026-08-31 as the recent window and 2026-03-05 to 2026-06-02 as the
    // earlier one, with no gap or overlap.
    const Fecha reciente_inicio = *fin - 89;
    const Fecha anterior_fin = reciente_inicio - 1;
    return Periodos{{anterior_fin - 89, anterior_fin}, {reciente_inicio, *fin}};
}

std::string fecha_legible(const std::optional<Fecha>& fecha) { return fecha ? pf::texto_dmy(*fecha) : "No disponible"; }

// ---- Signal hierarchy -------------------------------------------------------------------

const std::vector<ReglasFamilia>& REGLAS_JERARQUIA_SENALES() {
    // Order inside a family is priority, because the first rule that matches wins. Specific
    // fragments must stay above the shorter ones they contain: "PROXIMA COMPRA CLIENTE + RECOMPRA
    // SKU" would otherwise be caught by "PROXIMA COMPRA CLIENTE". Fragments are searched in
    // normalized signals, so write them in upper case without accents; titles are display text and
    // keep theirs. "SKU ABANDONAD" is cut short to match both singular and plural. A family with
    // an empty list falls back to its first signal.
    static const std::vector<ReglasFamilia> reglas{
        {"RECUPERAR",
         {{"RECOMPRA VENCIDA", "RECOMPRA VENCIDA",
           "El ciclo habitual de compra figuraba vencido al último corte. Confirme si el cliente volvió a comprar."},
          {"PERDIDO PROBABLE", "POSIBLE PÉRDIDA DEL CLIENTE",
           "El historial mostraba un riesgo elevado de perder la relación comercial. Confirme su situación."},
          {"CAIDA FACTURACION", "CAÍDA DE FACTURACIÓN",
           "Orbel identificó una disminución según su referencia comercial. Revise la comparación antes de contactar."},
          {"SKU ABANDONAD", "PRODUCTO SIN RECOMPRA",
           "Uno o más productos dejaron de registrar compras en el periodo observado."},
          {"SKU CON MENOR VOLUMEN", "MENOR COMPRA DE PRODUCTOS",
           "Orbel observó menos unidades compradas en uno o más productos."},
          {"CRITICO", "CLIENTE EN SITUACIÓN CRÍTICA",
           "La clasificación del corte indica una situación crítica que requiere revisión."},
          {"RIESGO ALTO", "CLIENTE EN RIESGO ALTO",
           "La clasificación del corte señala un riesgo comercial importante."},
          {"EN RIESGO", "CLIENTE EN RIESGO", "La relación comercial presenta señales de riesgo al corte."}}},
        {"VIZAZIZO",
         {{"MARGEN NEGATIVO", "MARGEN NEGATIVO",
           "El resultado comercial del cliente presenta margen negativo y requiere revisión prioritaria."},
          {"MARGEN DETERIORADO", "MARGEN DETERIORADO",
           "El margen del cliente se redujo y conviene revisar qué está cambiando."},
          {"BRECHA DE PRECIO", "BRECHA DE PRECIO", EXPLICACION_PRECIO},
          {"PRECIO POR REVISAR", "BRECHA DE PRECIO", EXPLICACION_PRECIO},
          {"EROSION POR AJUSTES", "AJUSTES QUE AFECTAN EL RESULTADO",
           "Las devoluciones u otros ajustes redujeron el valor de las operaciones."},
          {"MENOR FACTURACION", "MENOR FACTURACIÓN", "La facturación observada es menor que su referencia comercial."},
          {"CAIDA FACTURACION", "CAÍDA DE FACTURACIÓN",
           "La facturación observada disminuyó frente a su referencia comercial."}}},
        {"ANTICIPAR",
         {{"PROXIMA RECOMPRA CLIENTE + SKU", "RECOMPRA PRÓXIMA DE PRODUCTO",
           "El historial mostraba una posible recompra de uno o más productos."},
          {"PROXIMA COMPRA CLIENTE + RECOMPRA SKU", "RECOMPRA PRÓXIMA DE PRODUCTO",
           "La oportunidad guarda un producto objetivo y su historial corresponde a una recompra de producto."},
          {"PROXIMA COMPRA CLIENTE", "PRÓXIMA COMPRA DEL CLIENTE",
           "El historial mostraba una ventana probable de nueva compra del cliente."},
          {"RECOMPRA SKU", "RECOMPRA PRÓXIMA DE PRODUCTO", "El historial mostraba una posible recompra de producto."}}},
        {"CRECER", {}},
        {"PRIORIZAR", {}},
    };
    return reglas;
}

std::string _normalizar_senal(const Valor& valor) {
    if (!cuenta(valor)) return "";
    // Gives signals the same spelling as the rule fragments, so "Caída facturación" is found as
    // "CAIDA FACTURACION".
    return pf::recortar(pf::mayusculas(pf::quitar_marcas(texto_de(valor))));
}

JerarquiaSenales jerarquia_senales(const Registro& op, const Registro& fila) {
    JerarquiaSenales j;
    // The management record has the first say on the family; the row's motor_origen and then its
    // familia are used when that one does not count.
    const Valor familia = primero_que_cuenta({op["familia"], fila["motor_origen"], fila["familia"]});
    j.familia = presente(familia) ? pf::mayusculas(texto_de(familia)) : "";
    const Valor cruda = primero_que_cuenta({op["detector"], fila["senal_origen"]});
    j.original = presente(cruda) ? pf::recortar(texto_de(cruda)) : "";
    // Last resort for the signal text. It is also reached when the preferred value held only
    // blanks, because such a text counts but is empty after trimming.
    if (j.original.empty() && cuenta(fila["detector"])) j.original = pf::recortar(texto_de(fila["detector"]));

    const std::vector<std::string> ps = partes(j.original);
    if (ps.empty()) {
        // No signal, or only separators: nothing names a motive.
        j.principal = "REVISAR OPORTUNIDAD";
        j.resumen = "Revise la información del cliente para decidir la siguiente gestión.";
        return j;
    }
    std::vector<std::string> normales;
    normales.reserve(ps.size());
    // `normales` keeps the positions of `ps`, so an index found in the normalized list also
    // identifies the original piece.
    for (const auto& p : ps) normales.push_back(_normalizar_senal(Valor{p}));

    const std::vector<ReglaJerarquia>* reglas = nullptr;
    // The pointer refers to the static table, so it stays valid after the loop. An unknown family
    // leaves it null and goes to the fallback below.
    for (const auto& f : REGLAS_JERARQUIA_SENALES())
        if (j.familia == f.familia) reglas = &f.reglas;
    std::optional<std::size_t> elegida;
    if (reglas != nullptr) {
        // Rules form the outer loop and signals the inner one, so the priority of the rule beats
        // the position in the text. For RECUPERAR, "SKU abandonado · Recompra vencida" selects the
        // second piece, because RECOMPRA VENCIDA is the first rule, and leaves "SKU abandonado" as
        // secondary.
        for (const auto& r : *reglas) {
            for (std::size_t i = 0; i < normales.size() && !elegida; ++i)
                if (normales[i].find(r.fragmento) != std::string::npos) {
                    elegida = i;
                    j.principal = r.titulo;
                    j.resumen = r.explicacion;
                }
            if (elegida) break;
        }
    }
    if (!elegida) {
        // With no matching rule the first piece becomes the motive, in its own words: "a+b" is
        // titled "A Y B". `ps` is not empty here, since that case returned earlier.
        elegida = 0;
        j.principal = pf::mayusculas(pf::recortar(reemplazar(ps[0], "+", " Y ")));
        j.resumen = "Orbel registró este motivo en el último corte comercial. Compruebe si sigue vigente.";
    }
    // Only the chosen position is left out. The other pieces keep their stored spelling and order,
    // even if one repeats the chosen signal.
    for (std::size_t i = 0; i < ps.size(); ++i)
        if (i != *elegida) j.secundarias.push_back(ps[i]);
    return j;
}

std::string senales_secundarias_html(const Registro& op, const Registro& fila,
                                     const DiagnosticoProductos* diagnostico) {
    const JerarquiaSenales j = jerarquia_senales(op, fila);
    std::string r = "<h3>Motivo principal para actuar</h3>\n<p><b>" + html(Valor{j.principal}) + "</b>. " +
                    html(Valor{j.resumen}) + "</p>";
    if (!j.secundarias.empty()) {
        std::string unidas;
        // The pieces are joined as plain text and escaped once, together, on the next line.
        for (const auto& s : j.secundarias) unidas += (unidas.empty() ? "" : " · ") + s;
        r += "\n<h3>Otros indicios que observó Orbel</h3><p>" + html(Valor{unidas}) + "</p>";
        r += "\n<p style=\"color:#66717A\">Estos indicios complementan la oportunidad; no son tareas adicionales ni "
             "deben interpretarse todos con la misma importancia.</p>";
        bool caida = false;
        // Only secondary signals are examined, so a billing fall that is already the main motive
        // does not bring in the 90-day comparison. The paragraph also needs a diagnosis, because
        // its two amounts come from there.
        for (const auto& s : j.secundarias)
            caida = caida || _normalizar_senal(Valor{s}).find("CAIDA FACTURACION") != std::string::npos;
        if (caida && diagnostico != nullptr)
            r += "\n<p><b>En los dos últimos bloques de 90 días:</b> " +
                 html(Valor{importe(Valor{diagnostico->venta_anterior})}) + " antes y " +
                 html(Valor{importe(Valor{diagnostico->venta_actual})}) +
                 " después. Esta comparación descriptiva puede usar una referencia distinta de la regla que activó la "
                 "alerta de facturación. No es prueba de una segunda pérdida comercial.</p>";
    }
    // Shows the signal text as stored, separators included, so the chosen motive can be checked
    // against its source.
    r += "\n<p style=\"color:#66717A;font-size:11px\"><b>Registro original del motor:</b> " +
         (j.original.empty() ? std::string("Sin señales registradas") : html(Valor{j.original})) + "</p>";
    return r;
}

std::string por_que_ahora_vigente(const Registro& fila, const Valor& corte, std::optional<Fecha> hoy) {
    // Passing `hoy` fixes the day the wording depends on. lectura_registros::hoy() is still called
    // in that case, because value_or evaluates its argument first.
    const Fecha dia = hoy.value_or(lectura_registros::hoy());
    const Valor guardado = fila["por_que_ahora"];
    const std::string original = cuenta(guardado) ? pf::recortar(texto_de(guardado)) : "";
    const auto periodos = periodos_comparacion(corte);
    // The end of the recent window is the cut's own day, so this reuses the cut parsing of
    // periodos_comparacion. An unreadable cut leaves it empty, and the texts then say "No
    // disponible".
    const std::optional<Fecha> dia_corte = periodos ? std::optional<Fecha>(periodos->reciente.second) : std::nullopt;
    const std::string corte_txt = fecha_legible(dia_corte);
    if (original.empty())
        return "Esta oportunidad procede de un análisis con corte " + corte_txt +
               ". No se guardó un plazo específico de compra. Consulte el siguiente compromiso de la gestión antes de "
               "actuar.";
    const std::string cruda = fecha_estimada_cruda(original);
    std::optional<Fecha> estimada;
    // fecha_estimada_cruda returns just two shapes, so a hyphen is enough to tell yyyy-mm-dd from
    // dd/mm/yyyy. If the parse gives no date, the text is handled below as an undated motive.
    if (!cruda.empty())
        estimada = cruda.find('-') != std::string::npos ? pf::fecha_desde_iso(cruda) : pf::fecha_desde_dmy(cruda);
    if (estimada) {
        const std::string estimada_txt = fecha_legible(estimada);
        // Past and same-day estimates return first, so the count of days further down is at least
        // 1. With an estimate of 2026-09-05 and a consultation on 2026-08-31 it is 5.
        if (*estimada < dia)
            return "Con los datos disponibles al " + corte_txt + ", Orbel estimó una posible recompra para el " +
                   estimada_txt + ". Esa fecha ya pasó. Si las ventas cargadas siguen terminando el " + corte_txt +
                   ", todavía no podemos saber si el cliente compró después. Actualice las ventas y confirme su "
                   "situación antes de contactarlo.";
        if (*estimada == dia)
            return "Orbel había estimado una posible recompra para hoy (" + estimada_txt +
                   ") con información disponible hasta el " + corte_txt +
                   ". Revise las ventas recientes y confirme la necesidad con el cliente.";
        return "Orbel estimó una posible recompra para el " + estimada_txt + " usando datos hasta el " + corte_txt +
               ". Faltan " + pf::cantidad_escrita(std::to_string(*estimada - dia), "día", "días") +
               " respecto a hoy. Es una estimación histórica; compruebe que la información esté actualizada.";
    }
    // Only a cut strictly before the consultation day adds the warning. With a cut of the same day
    // or later, or none readable, the stored motive is returned trimmed and otherwise unchanged.
    if (dia_corte && *dia_corte < dia)
        return "Motivo calculado con las ventas disponibles al " + corte_txt + ": " + original +
               " El plazo original corresponde a ese corte, no necesariamente al día de hoy. Compruebe la información "
               "más reciente antes de actuar.";
    return original;
}

}  // namespace core::servicios::agenda_seguimiento_explicable

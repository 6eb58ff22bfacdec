// Commercial narrative of an agenda item: its technical signals (family,
// detector, stored metrics, 12-month economics) told in business language,
// with the short motive label and the calendar label.
#include <fmt/format.h>

#include <cmath>
#include <string>

#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/agenda_v6_modelo.hpp"
#include "core/almacen/lectura_registros.hpp"

namespace core::servicios::agenda_v6_modelo {

namespace pf = core::plataforma;
namespace ase = agenda_seguimiento_explicable;

namespace {

// Returns the first value that is not empty, in the order given, or a null value when none
// qualifies. The order of the list is therefore the priority of the sources.
Valor primero(std::initializer_list<Valor> valores) {
    for (const auto& v : valores)
        if (!agenda_v3_modelo::es_vacio(v)) return v;
    return Valor{};
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, since an empty one matches at every position and
// the loop would not end.
std::string reemplazar(std::string s, std::string_view de, std::string_view por) {
    for (std::size_t p = s.find(de); p != std::string::npos; p = s.find(de, p + por.size()))
        s.replace(p, de.size(), por);
    return s;
}

// Matches only these two spellings: "Orbel" and "ORBEL" change, while "orbel" stays as written.
// Running it twice on a text gives the same result as once.
std::string dorva(const std::string& s) { return reemplazar(reemplazar(s, "Orbel", "DORVA"), "ORBEL", "DORVA"); }

bool contiene(const std::string& texto, const char* fragmento) { return texto.find(fragmento) != std::string::npos; }

// The empty record is static so that the returned reference stays valid after the call when the
// item has no operation record.
const Registro& op_de(const GestionItem& g) {
    static const Registro vacio_registro;
    return g.op ? *g.op : vacio_registro;
}

// Facts worked out once per record and shared by the label and the narrative, so that both start
// from the same family, detector and product. When fechada is true, objetivo holds a date.
struct Derivados {
    std::string familia, detector, producto, referencia;
    std::optional<Fecha> objetivo;
    bool fechada = false;
};

Derivados derivar(const Fila& r, const GestionItem& g, const Registro& meta) {
    Derivados d;
    // The record's metadata wins over the agenda row for the family, and over the operation and
    // the row for the detector. Both are normalised because the callers compare them with fixed
    // uppercase words.
    d.familia = normalizar(primero({meta["familia"], r["familia_v3"], r["motor_origen"]}));
    d.detector = normalizar(primero({meta["detector"], op_de(g)["detector"], r["senal_origen"]}));
    d.producto = _producto(r, g, meta);
    const std::string sku = _sku(r, meta);
    // The SKU is added only when the product text does not already contain it, ignoring case.
    // Product "Guante" with SKU "AB1" gives "Guante (SKU AB1)", while "Guante ab1" stays as it is.
    // With only a SKU the reference is "SKU AB1", and with neither it is empty, which the
    // narrative takes as the cue for general wording.
    if (!d.producto.empty() && !sku.empty() && !contiene(pf::mayusculas(d.producto), pf::mayusculas(sku).c_str()))
        d.referencia = d.producto + " (SKU " + sku + ")";
    else if (d.producto.empty() && !sku.empty()) d.referencia = "SKU " + sku;
    else d.referencia = d.producto;
    const std::string confianza = normalizar(meta["confianza_fuente"]);
    d.objetivo = fecha(meta["fecha_objetivo"]);
    // A target date counts as usable only with medium or high confidence. With any other level the
    // date is kept in objetivo, but the narrative does not quote it.
    d.fechada = d.objetivo && (confianza == "MEDIA" || confianza == "ALTA");
    return d;
}

}  // namespace

// Takes the first source with text: metadata, then the linked product of the row, then the
// operation record, and the row's own product last. An empty result means that no product is
// named.
std::string _producto(const Fila& r, const GestionItem& g, const Registro& meta) {
    for (const Valor& v :
         {meta["producto_motor"], r["producto_vinculado"], op_de(g)["producto_asociado_v3"], r["producto"]}) {
        std::string t = texto(v);
        if (!t.empty()) return t;
    }
    return "";
}

// Unlike the product, the SKU is looked up only in the metadata and the row, not in the operation
// record.
std::string _sku(const Fila& r, const Registro& meta) {
    for (const Valor& v : {meta["sku_motor"], r["sku"]}) {
        std::string t = texto(v);
        if (!t.empty()) return t;
    }
    return "";
}

// Without a diagnosis there are no amounts to compare, so the sentence only states activity, and
// calls it recent when the executive summary has a situation text. With a diagnosis it compares
// the previous and current sales.
std::string _tendencia(const GestionItem& g) {
    if (g.diagnostico == nullptr) {
        const bool situacion = g.ejecutivo != nullptr && !texto(Valor{g.ejecutivo->situacion}).empty();
        return situacion ? "La cuenta mantiene actividad comercial reciente."
                         : "La cuenta mantiene actividad comercial en el historial disponible.";
    }
    const double ant = g.diagnostico->venta_anterior, act = g.diagnostico->venta_actual;
    // A previous amount under one cent in size would make the percentage below meaningless or
    // divide by zero, so only the current volume is given.
    if (std::fabs(ant) < 0.01)
        return "El volumen reciente del cliente es " + dinero(Valor{act}) + " y no tiene una base anterior comparable.";
    // Dividing by the absolute value keeps the sign tied to the direction of change even from a
    // negative base: from -100 to 50 is +150%, a rise. From 1000 to 1200 is +20%.
    const double pct = (act - ant) / std::fabs(ant) * 100;
    // Both limits are inclusive: +20% reads as growing, -20% as below the previous period, and
    // +10% or -10% as stable.
    const char* lectura = pct >= 15    ? "El volumen de venta reciente viene creciendo"
                          : pct <= -15 ? "El volumen de venta reciente viene por debajo del periodo anterior"
                                       : "El volumen de venta se mantiene relativamente estable";
    // The format always prints the sign and one decimal, so 1000 to 1200 ends in "(+20.0%)".
    return std::string(lectura) + ": " + dinero(Valor{ant}) + " → " + dinero(Valor{act}) + " (" +
           fmt::format("{:+.1f}", pct) + "%).";
}

// An argument already written in the row wins over the economics. Otherwise the sentence is built
// from the paid sales of 12 months and, when known, the number of months with purchases.
std::string _impacto_corto(const Fila& r) {
    const std::string argumento = texto(r["argumento_valor"]);
    if (!argumento.empty()) return dorva(argumento);
    const double m = numero(r["meses_compra_12m"], 0);
    // The bound keeps the cast defined. NaN or a huge figure becomes 0, and 0 drops the months
    // clause below instead of printing it.
    const std::int64_t meses = std::fabs(m) < 9e18 ? static_cast<std::int64_t>(m) : 0;
    const Valor venta = r["venta_pagada_12m"];
    // Only a null amount leads to the general sentence; a stored 0 is a real figure and is
    // reported as sales.
    if (pf::es_nulo(venta)) return "La oportunidad conserva evidencia comercial suficiente para mantenerse visible.";
    return "La cuenta registra " + dinero(venta) + " en ventas pagadas de 12 meses" +
           (meses != 0 ? " y compras en " + std::to_string(meses) + " " +
                             pf::segun_cantidad(meses, "mes distinto", "meses distintos")
                       : "") +
           ".";
}

// The tests inside VIZAZIZO run in the same order as in narrativa_comercial, so label and
// narrative describe the same problem. A detector that contains both "MARGEN NEGATIVO" and
// "PRECIO" is labelled as a loss because that test comes first. Change the order in both places or
// in neither.
std::string motivo_comercial(const Fila& r, const GestionItem& g, const Registro& meta) {
    const Derivados d = derivar(r, g, meta);
    const std::string mas = d.producto.empty() ? "" : " · " + d.producto;
    // Computed ahead of the family tests because it serves two cases: the VIZAZIZO family and a
    // family that matches none of the names below.
    const bool caida = contiene(d.detector, "CAIDA") || contiene(d.detector, "FACTUR");
    if (d.familia == "ANTICIPAR") return "Próxima recompra" + mas;
    if (d.familia == "RECUPERAR") return "Compra interrumpida" + mas;
    if (d.familia == "CRECER") return "Oportunidad para ampliar la compra" + mas;
    if (d.familia == "VIZAZIZO") {
        if (contiene(d.detector, "MARGEN NEGATIVO")) return "Venta con pérdida" + mas;
        if (contiene(d.detector, "MARGEN DETERIORADO")) return "Rentabilidad a la baja" + mas;
        if (contiene(d.detector, "PRECIO")) return "Precio por revisar" + mas;
        // The product is left out here because the fall concerns the invoicing of the whole
        // account, as the matching narrative also tells it.
        if (caida) return "Caída de facturación";
        return "Rentabilidad por revisar";
    }
    return caida ? "Caída de facturación" : "Oportunidad comercial";
}

// A null state gives an empty type, which matches none of the tests and falls through to the
// general label. That is also why the PROGRAMADA branch can dereference the pointer without
// checking it again.
std::string accion_calendario(const EstadoTemporal* temporal, const Valor& fecha_gestion) {
    const std::string tipo = temporal ? normalizar(Valor{temporal->tipo}) : "";
    if (tipo == "VENCIDA") return "Seguimiento vencido";
    if (tipo == "PROGRAMADA") {
        // A scheduled item with no readable date is still labelled as scheduled; only a date equal
        // to the management day turns it into a follow-up for today.
        const auto dia = fecha(temporal->fecha ? Valor{*temporal->fecha} : Valor{});
        const Fecha gestion = fecha(fecha_gestion).value_or(lectura_registros::hoy());
        return dia && *dia == gestion ? "Seguimiento para hoy" : "Seguimiento programado";
    }
    if (tipo == "ESTIMADA") return "Posible recompra próxima";
    if (tipo == "ALERTA") return "Revisión comercial próxima";
    return "Seguimiento comercial";
}

// Derives the facts, then fills the three paragraphs and the list of steps in one branch per
// family, with VIZAZIZO split further by detector. The specific VIZAZIZO branches must stay ahead
// of the plain one, which would otherwise catch them all. A new family needs its branch before the
// final else.
Narrativa narrativa_comercial(const Fila& r, const GestionItem& g, const Registro& meta, const Valor&) {
    const Derivados d = derivar(r, g, meta);
    const std::string& ref = d.referencia;
    const std::string tendencia = _tendencia(g);
    const std::string impacto = _impacto_corto(r);
    // Gives the product reference, or the caller's wording when there is none, so that a sentence
    // never has a gap. An empty reference gives "la rentabilidad de sus operaciones" in the branch
    // on deteriorated margin.
    auto o = [&](const char* alternativa) { return ref.empty() ? std::string(alternativa) : ref; };
    Narrativa n;
    if (d.familia == "ANTICIPAR") {
        n.que_pasa = ref.empty() ? tendencia + " Aun así, el historial indica que puede acercarse una nueva compra."
                                 : tendencia + " Aun así, se aproxima una posible recompra y " + ref +
                                       " forma parte del patrón observado.";
        // The date is read only when fechada is true, which guarantees that there is one. The last
        // step of que_hacer follows the same flag, so the advice never mentions an estimated date
        // that this paragraph denies.
        n.por_que_aqui = d.fechada ? "El comportamiento de compra permite ubicar una posible recompra alrededor del " +
                                         fecha_legible(d.objetivo) +
                                         ". La fecha sirve para preparar el contacto; no significa que la venta esté "
                                         "asegurada."
                                   : "El historial muestra indicios de recompra, pero todavía no existe regularidad "
                                     "suficiente para fijar un día concreto. Por eso el caso permanece sin fecha "
                                     "suficientemente precisa.";
        n.por_que_importa =
            "Llegar antes del momento de necesidad ayuda a mantener la continuidad de compra y preparar "
            "producto, condiciones y conversación. " +
            impacto;
        n.que_hacer = {ref.empty() ? "Confirmar la próxima necesidad del cliente."
                                   : "Confirmar si el cliente necesitará nuevamente " + ref + ".",
                       "Revisar sus productos habituales y el consumo reciente.",
                       "Validar disponibilidad y condiciones antes del contacto.",
                       d.fechada ? "Preparar la gestión antes de la fecha estimada."
                                 : "Definir una próxima gestión sin forzar una fecha de recompra."};
    } else if (d.familia == "VIZAZIZO" && contiene(d.detector, "MARGEN NEGATIVO")) {
        n.que_pasa = "La cuenta sigue comprando, pero en " + o("una o más operaciones recientes") +
                     " el costo superó al importe vendido. Hay una pérdida observada que conviene revisar antes de "
                     "repetir la condición.";
        n.por_que_aqui =
            "DORVA encontró operaciones recientes con utilidad negativa después de excluir bonificaciones "
            "identificadas. Puedes abrir las facturas y productos que originan la pérdida.";
        n.por_que_importa =
            "Una cuenta puede vender bien y aun así destruir margen en productos concretos. Revisar la "
            "factura permite distinguir un problema de precio, descuento o costo. " +
            impacto;
        n.que_hacer = {"Abrir las facturas y productos con pérdida.",
                       "Comparar importe vendido, costo, unidades y margen de cada producto.",
                       "Validar precio, descuento o costo antes de una operación similar."};
    } else if (d.familia == "VIZAZIZO" && contiene(d.detector, "MARGEN DETERIORADO")) {
        n.que_pasa = "La cuenta sigue comprando, pero la rentabilidad de " + o("sus operaciones") +
                     " viene bajando frente a su referencia reciente.";
        n.por_que_aqui =
            "La comparación reciente muestra que el margen cedió aun cuando la cuenta mantiene actividad. "
            "Conviene revisar qué cambió antes de la siguiente negociación.";
        n.por_que_importa =
            "Detectar el deterioro a tiempo permite proteger la rentabilidad sin frenar una relación "
            "comercial activa. " +
            impacto;
        n.que_hacer = {"Comparar el margen reciente contra el nivel habitual.",
                       ref.empty() ? "Identificar qué productos explican la caída de rentabilidad."
                                   : "Revisar qué cambió en " + ref + ".",
                       "Validar descuentos y costos antes de la siguiente negociación."};
    } else if (d.familia == "VIZAZIZO" && contiene(d.detector, "PRECIO")) {
        n.que_pasa = "La cuenta está comprando, pero el precio aplicado a " + o("una referencia") +
                     " se alejó de su comportamiento reciente.";
        n.por_que_aqui =
            "La diferencia de precio es suficientemente relevante para revisarla antes de repetir la "
            "operación. Puede ser una condición comercial válida, pero conviene confirmarla.";
        n.por_que_importa =
            "Confirmar la causa evita que una excepción de precio se convierta en una pérdida recurrente. " + impacto;
        n.que_hacer = {ref.empty() ? "Revisar la referencia que presenta la diferencia de precio."
                                   : "Revisar el precio reciente de " + ref + ".",
                       "Comparar lista, descuento y condiciones aplicadas.",
                       "Confirmar si la diferencia responde a una decisión comercial válida."};
    } else if (d.familia == "VIZAZIZO" && (contiene(d.detector, "CAIDA") || contiene(d.detector, "FACTUR"))) {
        // Told at account level: no product reference is used in this branch, even when one is
        // known.
        n.que_pasa = "La facturación reciente de la cuenta viene disminuyendo frente a su nivel anterior.";
        n.por_que_aqui =
            "La cuenta mantiene relación comercial, pero el volumen reciente perdió fuerza y requiere seguimiento.";
        n.por_que_importa =
            "Atender la caída mientras la relación sigue activa permite entender la causa antes de que "
            "la compra se detenga. " +
            impacto;
        n.que_hacer = {"Revisar qué productos explican la caída.",
                       "Comparar compras recientes contra su nivel habitual.",
                       "Contactar con una pregunta concreta sobre el cambio de volumen."};
    } else if (d.familia == "VIZAZIZO") {
        // Reached by a VIZAZIZO record whose detector matches none of the fragments above, so the
        // text names no specific cause and leans on the sales trend.
        n.que_pasa = tendencia + " Hay una condición reciente que puede afectar la rentabilidad de la cuenta.";
        n.por_que_aqui = "La evidencia económica amerita revisión antes de la siguiente operación.";
        n.por_que_importa = "Revisarla a tiempo protege el valor de las próximas ventas. " + impacto;
        n.que_hacer = {"Revisar la evidencia económica.", "Identificar el producto o documento que origina la señal.",
                       "Definir la corrección antes de la siguiente venta."};
    } else if (d.familia == "CRECER") {
        // Kept without its full stop because one ending closes the sentence and the other goes on
        // with the product.
        const std::string base = "La cuenta mantiene compras activas, pero existe espacio para ampliar lo que compra";
        n.que_pasa = ref.empty() ? base + "." : base + " incorporando " + ref + ".";
        n.por_que_aqui = ref.empty() ? "El patrón de compra muestra una oportunidad concreta de ampliar la mezcla de "
                                       "productos."
                                     : "El comportamiento de clientes comparables sugiere que " + ref +
                                           " puede complementar la relación actual.";
        n.por_que_importa =
            "La oportunidad busca crecer sobre una relación que ya funciona, no recuperar una compra "
            "perdida. " +
            impacto;
        n.que_hacer = {ref.empty() ? "Revisar la oportunidad de ampliación de portafolio."
                                   : "Validar si " + ref + " encaja con las necesidades actuales del cliente.",
                       "Comparar con lo que ya compra para evitar propuestas redundantes.",
                       "Preparar una conversación de valor antes de ofrecer el producto."};
    } else if (d.familia == "RECUPERAR") {
        // A blank, NaN or unreadable day count is no count: it never reads as 0.
        const auto alerta = agenda_comercial_orbel::a_float(r["dias_desde_alerta"]);
        // Used only when the days since the alert are missing or negative. With neither count
        // usable, the text speaks of lost regularity without giving a number.
        const auto atraso = agenda_comercial_orbel::a_float(r["dias_atraso"]);
        // Cuts the fraction instead of rounding, so 12.7 days since the alert reads as 12 days. A
        // count between 0 and 1 has its own sentence, so the alert text never says 0 days.
        auto dias = [](double v) { return pf::cantidad(static_cast<std::int64_t>(std::trunc(v)), "día", "días"); };
        // A case detected at this cut has spent less than a day in recovery.
        // The days are counted to the data's cut and say so: on current data
        // the text is read days after it.
        if (alerta && *alerta >= 0 && *alerta < 1)
            n.que_pasa = "La cuenta rebasó su ritmo habitual de compra y entró en situación de recuperación al corte.";
        else if (alerta && *alerta >= 1)
            n.que_pasa = "La cuenta rebasó su ritmo habitual de compra y lleva aproximadamente " + dias(*alerta) +
                         " en situación de recuperación al corte.";
        else if (atraso && *atraso > 0)
            n.que_pasa = "La cuenta acumula aproximadamente " + dias(*atraso) +
                         " de atraso al corte frente a su comportamiento habitual.";
        else
            n.que_pasa =
                "La cuenta dejó de comprar con la regularidad que mostraba anteriormente y requiere "
                "seguimiento comercial.";
        n.por_que_aqui = "El comportamiento reciente ya no coincide con la frecuencia que la cuenta venía mostrando.";
        n.por_que_importa =
            "Entender la causa permite recuperar continuidad sin confundir una bonificación con una "
            "compra real. " +
            impacto;
        n.que_hacer = {"Confirmar por qué disminuyó o se interrumpió la compra.",
                       ref.empty() ? "Revisar productos y frecuencia de las últimas compras."
                                   : "Revisar la última compra de " + ref + ".",
                       "Contactar con una razón concreta y registrar el siguiente paso."};
    } else {
        // Serves an empty or unlisted family with what can be said of any record: its sales trend
        // and its economic impact.
        n.que_pasa = tendencia;
        n.por_que_aqui =
            "La oportunidad permanece vigente porque existe una señal comercial relevante en el último corte.";
        n.por_que_importa = impacto;
        n.que_hacer = {"Revisar la evidencia del caso.", "Confirmar si la situación sigue vigente.",
                       "Definir el siguiente paso comercial."};
    }
    // The brand name is replaced after the paragraphs are complete, because product names and
    // other stored text joined into them may carry it as well.
    n.que_pasa = dorva(n.que_pasa);
    n.por_que_aqui = dorva(n.por_que_aqui);
    n.por_que_importa = dorva(n.por_que_importa);
    return n;
}

}  // namespace core::servicios::agenda_v6_modelo

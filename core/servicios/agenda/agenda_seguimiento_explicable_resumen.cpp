// Item summary, score and result explanations: the HTML summary of one agenda
// item, the stored priority score of an opportunity component by component,
// and the observed 30-day result of a managed case. Nothing is recomputed:
// points that were not stored read "No disponible".
#include <string>

#include "core/servicios/reglas/etiquetas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/agenda/agenda_seguimiento_explicable.hpp"

namespace core::servicios::agenda_seguimiento_explicable {

namespace pf = core::plataforma;

namespace {

// Compares exactly against lower case keys, so callers fold the text with plegado first. Returns
// nullptr for an unknown key, which callers must test before building a string from it.
const char* explicacion_estandar(const std::string& clave) {
    if (clave == "impacto") return "Qué peso económico o comercial tiene esta oportunidad frente a otras comparables.";
    if (clave == "confianza")
        return "Qué tan suficiente y consistente fue la información histórica para generar la señal.";
    if (clave == "urgencia") return "Qué tanta atención requiere la oportunidad en el momento evaluado por Orbel.";
    if (clave == "accionabilidad") return "Qué tan claro es el siguiente paso comercial que puede realizar el equipo.";
    return nullptr;
}

// Folds text directly and turns other types into text first. A value that does not count gives an
// empty string, which matches none of the standard keys.
std::string plegado(const Valor& v) {
    if (!cuenta(v)) return "";
    return pf::plegar(std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : pf::texto_valor(v));
}

// Matches the state codes exactly, with no folding, and returns nullptr for any other code;
// resultado_html then shows the code itself.
const char* descripcion_estado(const std::string& estado) {
    if (estado == "SIN_FECHA") return "Todavía no hay una fecha de gestión con la que comparar las ventas.";
    if (estado == "SIN_DATOS_POSTERIORES")
        return "Aún no se han cargado ventas de fechas posteriores a esta gestión. No significa que el vendedor no haya "
               "vendido.";
    if (estado == "VENTANA_INCOMPLETA")
        return "El historial disponible aún no cubre los 30 días posteriores; el resultado es provisional.";
    if (estado == "EVALUABLE_30D")
        return "Hay 30 días de información posterior para comparar lo ocurrido antes y después de la gestión.";
    return nullptr;
}

}  // namespace

// Builds the summary from up to four sources: the agenda row, the opportunity record, the extended
// analysis and the product diagnosis. The last two may be null, and each section picks its value
// by its own order of preference. The result is markup; stored values pass through html as they
// are added.
std::string resumen_agenda(const Registro& fila, const Registro& op, const Ejecutivo* ejecutivo,
                           const DiagnosticoProductos* diagnostico, const Valor& corte) {
    // The order of the list is the order of preference. It gives an empty Valor when nothing
    // counts, so callers that need a text test the result again and set a fixed one. It returns a
    // copy, since the list lives only for the duration of the call.
    auto primero = [](std::initializer_list<Valor> vs) {
        for (const auto& v : vs)
            if (cuenta(v)) return v;
        return Valor{};
    };
    const bool con_ejecutivo = ejecutivo != nullptr;
    // An empty analysis takes the place of a missing one so that its fields can be read without a
    // null test each time. It has to be declared before ej, which may refer to it until the end of
    // the function. Sections still depend on con_ejecutivo and not on the fields being empty.
    const Ejecutivo vacio_e;
    const Ejecutivo& ej = con_ejecutivo ? *ejecutivo : vacio_e;
    // Holds the four texts as Valor so they can go into the same preference lists as the record
    // fields.
    struct {
        Valor titulo, situacion, productos, accion;
    } const e{Valor{ej.titulo}, Valor{ej.situacion}, Valor{ej.productos}, Valor{ej.accion}};
    // The opportunity's family comes before the one in the agenda row.
    const Valor familia = primero({op["familia"], fila["motor_origen"], fila["familia"]});
    // If neither the title nor the action of the analysis counts, this and the action further down
    // both fall to fila["accion"] and read the same.
    Valor titulo = primero({e.titulo, fila["accion"], fila["accion_recomendada"]});
    if (!cuenta(titulo)) titulo = Valor{std::string("Revisar oportunidad")};

    std::string s = _cabecera(familia, corte, titulo);
    s += "\n<p><b>Cliente:</b> " + html(primero({fila["cliente"], op["cliente"]})) + "</p>";
    s += "\n" + senales_secundarias_html(op, fila, diagnostico);
    s += "\n<h3>Qué hacer</h3>";
    Valor accion = primero({e.accion, fila["accion"], fila["accion_recomendada"]});
    if (!cuenta(accion)) accion = Valor{std::string("Revisar esta oportunidad con el cliente.")};
    s += "\n<p>" + html(accion) + "</p>";
    s += "\n<h3>Por qué ahora</h3><p>" + html(Valor{por_que_ahora_vigente(fila, corte)}) + "</p>";
    // The analysis replaces the detection reason; the two blocks are never shown together.
    if (con_ejecutivo) {
        s += "\n<h3>Qué cambió en sus compras</h3><p>" + html(e.situacion) + "</p>";
        s += "\n<h3>Productos para revisar</h3><p>" + html(e.productos) + "</p>";
        s += "\n<p style=\"color:#66717A\">" + texto_productos_cliente(op) + "</p>";
    } else {
        Valor motivo = primero({fila["motivo"], fila["detector"]});
        if (!cuenta(motivo)) motivo = Valor{std::string("Sin explicación específica guardada")};
        s += "\n<h3>Por qué lo detectó Orbel</h3><p>" + html(motivo) + "</p>";
    }
    s += "\n<h3>Quién debe atenderlo</h3>";
    s += "\n<p><b>Asignado por gerencia:</b> " +
         html(cuenta(op["responsable"]) ? op["responsable"] : Valor{std::string("Sin asignar")}) + "</p>";
    // This is a different role from the line above: op["responsable"] is the person assigned by
    // management, fila["responsable"] the seller linked to the sales. Swapping the two records
    // would credit the task to the wrong person.
    if (cuenta(fila["responsable"]))
        s += "\n<p style=\"color:#66717A\">Vendedor asociado a las ventas: " + html(fila["responsable"]) +
             ". Puede ser una persona distinta del responsable de esta tarea.</p>";
    const Valor compromiso = primero({fila["fecha_proxima_gestion"], op["proxima_gestion"]});
    if (cuenta(compromiso)) s += "\n<p><b>Próximo compromiso registrado:</b> " + html(Valor{fec(compromiso)}) + "</p>";
    // The choice is made on the whole record and not on the field: as soon as op has any content
    // its score is used, even if that field is missing, and the row's score is not consulted. The
    // reference amount below follows the same rule.
    const Valor score = op.vacio() ? fila["score_orbel"] : op["score"];
    s += "\n<h3>Importancia de la oportunidad</h3><p><b>Prioridad de Orbel: " + html(Valor{puntos(score)}) +
         "/100.</b> Sirve para ordenar a quién atender primero; no es probabilidad de venta.</p>";
    const Valor monto = op.vacio() ? fila["monto"] : op["importe_referencia"];
    if (presente(monto))
        s += "\n<p><b>Importe de referencia:</b> " + html(Valor{importe(monto)}) +
             ". No es dinero recuperado ni una venta asegurada; sirve para dimensionar la oportunidad.</p>";
    if (!con_ejecutivo)
        s += "\n<p style=\"color:#9A671B\">Aún no hay un análisis ampliado de esta oportunidad. Orbel conserva el "
             "motivo original.</p>";
    // The comparison periods are mentioned only when there is a diagnosis that they describe.
    if (diagnostico != nullptr)
        s += "\n<p style=\"color:#66717A;font-size:11px\">Productos: " + calendario_producto(corte) + "</p>";
    return s;
}

// Tries the folded key, then the folded name, then the component's own meaning. A standard text
// therefore wins over a stored meaning: a component whose key folds to "urgencia" shows the
// standard sentence even if it has its own.
std::string explicar_componente(const ComponenteScore& c) {
    if (const char* t = explicacion_estandar(plegado(Valor{c.clave}))) return t;
    if (const char* t = explicacion_estandar(plegado(Valor{c.nombre}))) return t;
    if (!c.significado.empty()) return c.significado;
    return "No hay explicación adicional guardada.";
}

// Without stored detail only the points section shrinks to a notice; the signals, the description
// and the reason for showing it are added in both cases.
std::string score_html(const Registro& op, const ScoreExplicado* datos, const Registro& fila, const Valor& corte) {
    std::string s = "<h2>Por qué Orbel le dio esta prioridad</h2>";
    s += "\n<p>Este número permite ordenar las oportunidades: cuanto más alto, mayor atención merece según las reglas "
         "de Orbel. <b>No es probabilidad de venta ni de éxito.</b></p>";
    if (datos == nullptr) {
        s += "\n<p>Esta oportunidad no tiene guardado el detalle de su puntuación.</p>";
    } else {
        // A missing total is passed on as an empty Valor and left to puntos to word, instead of
        // being shown as a zero.
        const Valor total = datos->score ? Valor{*datos->score} : Valor{};
        s += "\n<p style=\"font-size:17px\"><b>Prioridad total: " + html(Valor{puntos(total)}) +
             " de 100 puntos</b></p>";
        s += "\n<h3>De dónde vienen los puntos</h3>";
        for (const auto& c : datos->componentes) {
            // The test is on whether points were stored, not on their value, so a stored 0 is
            // still shown as points out of the reference maximum. Only absent points read "No
            // disponible".
            const std::string marca = c.puntos ? html(Valor{puntos(Valor{*c.puntos})}) + " de " +
                                                     html(Valor{puntos(Valor{c.maximo_referencia})}) + " puntos"
                                               : "No disponible";
            s += "\n<p><b>" + html(Valor{c.nombre}) + " — " + marca + "</b><br/>" +
                 html(Valor{explicar_componente(c)}) + "</p>";
        }
        s += "\n<p>Orbel considera la importancia comercial, la información disponible, la urgencia al momento del "
             "análisis y si hay una acción clara. Una oportunidad puede tener más prioridad aunque su importe sea "
             "menor.</p>";
        s += "\n<p style=\"color:#66717A\">Estos puntos se conservaron del cálculo original. En ciertos casos no quedó "
             "registrado qué condición exacta aportó cada punto; por eso no se atribuyen causas que no podamos "
             "comprobar.</p>";
    }
    s += "\n" + senales_secundarias_html(op, fila);
    // The opportunity's description goes through descripcion_visible before it is shown; the row's
    // reason, used when there is none, is shown as stored.
    const Valor descripcion = cuenta(op["descripcion"])
                                  ? Valor{etiquetas::descripcion_visible(pf::texto_valor(op["descripcion"]))}
                                  : fila["motivo"];
    if (cuenta(descripcion)) s += "\n<p>" + html(descripcion) + "</p>";
    // The stored field only decides whether the section appears. The text comes from
    // por_que_ahora_vigente, which also takes the cut into account.
    if (cuenta(fila["por_que_ahora"]))
        s += "\n<h3>Por qué se mostró para atención</h3><p>" + html(Valor{por_que_ahora_vigente(fila, corte)}) + "</p>";
    return s;
}

// Shows the sales before and after a managed case next to the state of the observation window. The
// wording keeps to what was observed and claims no cause.
std::string resultado_html(const Registro& d) {
    // A missing state is treated as SIN_FECHA, which has its own explanation, so the heading is
    // not left blank.
    const std::string estado =
        cuenta(d["estado"]) ? (std::holds_alternative<std::string>(d["estado"]) ? std::get<std::string>(d["estado"])
                                                                                : pf::texto_valor(d["estado"]))
                            : "SIN_FECHA";
    const char* descripcion = descripcion_estado(estado);
    std::string s =
        "<h3>Resultados observados · " + html(Valor{descripcion ? std::string(descripcion) : estado}) + "</h3>";
    s += "\n<p><b>Fecha de referencia:</b> " + html(Valor{fec(d["referencia"])}) + " · <b>Última venta cargada:</b> " +
         html(Valor{fec(d["fin_datos"])}) + "</p>";
    // Later sales decide for the pair: without them the earlier figure is not printed either. In
    // the state VENTANA_INCOMPLETA the line is marked as partial, because the later figure does
    // not yet cover the 30 days.
    if (presente(d["venta_posterior_30d"]))
        s += "\n<p>Previos: " + html(Valor{importe(d["venta_previa_30d"])}) +
             " · Posteriores: " + html(Valor{importe(d["venta_posterior_30d"])}) + " " +
             (estado == "VENTANA_INCOMPLETA" ? "(ventana parcial)" : "") + "</p>";
    // The paragraph is written even without an explanation and is then left empty.
    s += "\n<p>" + (cuenta(d["explicacion"]) ? html(d["explicacion"]) : std::string()) + "</p>";
    s += "\n<p style=\"color:#66717A\">Son ventas del CLIENTE, no del vendedor asignado; una compra posterior no "
         "demuestra causalidad. No sumar múltiples oportunidades del mismo cliente.</p>";
    return s;
}

}  // namespace core::servicios::agenda_seguimiento_explicable

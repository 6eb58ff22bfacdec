// dorva-consola operacion [empresa_id] [--carga N] [--comparar N]
// [--periodo=CODIGO] [--vendedor NOMBRE]: the OPERACIÓN model of a period,
// printed block by block.
#include <cstdio>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"

namespace {

namespace pf = core::plataforma;
namespace op = core::servicios::resultados_principal_v2;
namespace rp = core::servicios::resultados_periodos;

// The closing newline is part of the text because `uso` writes it with `fputs`, which adds none.
// `--periodo` carries its value after an equals sign, while `--carga`, `--comparar` and
// `--vendedor` take the word that follows them.
constexpr const char* USO =
    "Uso: dorva-consola operacion [empresa_id] [--carga N] [--comparar N] "
    "[--periodo=CODIGO] [--vendedor NOMBRE]\n";

// Returns 2 so that the argument loop can leave with `return uso();`. The text goes to stderr,
// which keeps a redirected stdout free of it.
int uso() {
    std::fputs(USO, stderr);
    return 2;
}

// The test is on the optional and not on the number, so a held 0 prints as "0" and only a missing
// value becomes the dash.
std::string entero(std::optional<std::int64_t> v) { return v ? std::to_string(*v) : "—"; }
// A held empty string stays empty; the dash stands for a value that is absent.
std::string texto(const std::optional<std::string>& v) { return v.value_or("—"); }
// The two spaces set a field under its block title, which is printed without indent. Both parts
// must already be text, so callers convert numbers, money and optionals first.
void campo(const std::string& nombre, const std::string& valor) { pf::imprimir("  " + nombre + ": " + valor); }

// Serves both the current load and the compared one, so a change here alters the two blocks alike.
// The availability flag and the load's id come first, then either a short explanation or the full
// figures.
void imprimir_carga(const std::string& titulo, const op::ImpactoCarga& c) {
    pf::imprimir(titulo);
    campo("disponible", c.disponible ? "sí" : "no");
    // Printed before the availability test, so an unavailable result still shows which load it
    // speaks of, or a dash when it names none.
    campo("carga_id", entero(c.carga_id));
    // The return keeps the figures of an unavailable load from being printed as if they were
    // results. The two fields treat absence differently: without `estado_visual` its line is
    // dropped, while a missing `nota` still prints its line with a dash.
    if (!c.disponible) {
        if (c.estado_visual) campo("estado_visual", *c.estado_visual);
        campo("nota", texto(c.nota));
        return;
    }
    campo("estado", c.estado);
    // Each end falls back by itself, so a load with a start but no end reads as the start date
    // followed by "a —".
    campo("rango", texto(c.inicio) + " a " + texto(c.fin));
    // The counts are printed as the model holds them; nothing is added up or checked against the
    // other counts here.
    campo("oportunidades", "casos evaluados " + std::to_string(c.oportunidades_base) + ", tocados por la carga " +
                               std::to_string(c.oportunidades_afectadas) + ", pendientes " +
                               std::to_string(c.siguen_pendientes) + ", nuevas alertas " +
                               std::to_string(c.nuevas_alertas));
    campo("recuperados", "con gestión " + std::to_string(c.recuperados_con_gestion) + ", sin gestión " +
                             std::to_string(c.recuperados_sin_gestion) + ", parciales " +
                             std::to_string(c.mejoras_parciales) + ", deterioros " + std::to_string(c.deterioros));
    campo("venta_carga", pf::dinero(c.venta_carga) + " en " + std::to_string(c.movimientos_carga) + " movimientos");
    campo("utilidad_carga", pf::dinero(c.utilidad_carga));
    campo("venta_asociada", "con gestión " + pf::dinero(c.venta_asociada_con_gestion) + ", sin gestión " +
                                pf::dinero(c.venta_asociada_sin_gestion));
    campo("clientes", "nuevos " + std::to_string(c.clientes_nuevos) + ", reactivados " +
                          std::to_string(c.clientes_reactivados) + ", marcas reintroducidas " +
                          std::to_string(c.marcas_reintroducidas));
}

// Walks the model from top to bottom and changes nothing in it. Blocks that may lack data test
// their own flag, so one that is unavailable prints a short line and the following blocks still
// come out. The local references point into `m`, which the caller keeps alive for the whole call.
void imprimir(const op::ModeloOperacion& m) {
    pf::imprimir("OPERACIÓN · " + m.version);
    campo("corte", texto(m.corte));
    // The period's own days (its sales', which its coverage speaks of), its
    // managements' days apart.
    campo("periodo",
          m.periodo.codigo + " · " + m.periodo.etiqueta + " (" +
              rp::texto_dias(m.periodo.inicio, m.periodo.fin, m.periodo.ventas_hasta, m.periodo.gestiones_desde,
                             m.periodo.gestiones_hasta, [](const std::string& d) { return d; }) +
              ")");
    // The state printed here is the same code that decides below whether a sale can be stated.
    campo("cobertura", m.cobertura_periodo.estado + " · " + m.cobertura_periodo.mensaje);
    // A period without loaded sales has no sale nor change to state: its
    // drop against the previous one would only be missing data.
    if (m.cobertura_periodo.estado == "SIN_DATOS")
        campo("venta", "sin ventas cargadas en el periodo; último dato " + texto(m.corte));
    else if (m.situacion.situacion) {
        // Reached only when the coverage is not SIN_DATOS and the optional holds a value, which
        // makes the dereference valid. SIN_DATOS is tested first and wins even if a situation is
        // present; with neither condition met, no "venta" line is printed.
        const auto& s = *m.situacion.situacion;
        campo("venta", pf::dinero(s.agregado.venta) + ", cambio " + pf::dinero(s.cambio_venta) + " (" +
                           pf::porcentaje(s.cambio_venta_pct) + ")" +
                           // A closed month is compared whole, as PANORAMA says.
                           (rp::comparacion_parcial(m.cobertura_periodo) ? " · comparación parcial" : ""));
    }
    // The note is joined on only when the drivers are unavailable, as the reason for their
    // absence.
    campo("drivers", m.drivers_negocio.disponible ? "disponibles" : "no disponibles · " + m.drivers_negocio.nota);

    pf::imprimir("GESTIÓN");
    campo("gestiones_reales", std::to_string(m.gestion.gestiones_reales));
    campo("con_mejora", std::to_string(m.gestion.con_mejora));
    // Each management of the period in one part, as OPERACIÓN's sentence says it.
    if (m.cambio_periodo.disponible) {
        // Guarded by the same flag as the CAMBIOS DEL PERIODO block further down. Here an
        // unavailable change drops the line silently; it is the later block that says "disponible:
        // no".
        const auto& l = m.cambio_periodo.lecturas;
        campo("gestiones_del_periodo",
              "con mejora " + std::to_string(l.mejora) + ", con deterioro " + std::to_string(l.deterioro) +
                  ", sin avance " + std::to_string(l.sin_avance) + ", en evaluación " + std::to_string(l.evaluacion));
    }
    // Unlike the period's results and changes, this part is printed without an availability test.
    const auto& e = m.resultado_economico;
    campo("utilidad", pf::dinero(e.utilidad_inicial) + " → " + pf::dinero(e.utilidad_actual) + " (" +
                          pf::porcentaje(e.cambio_utilidad_pct) + ")");
    // Both noun forms are handed over with the count so that the wording can agree with it.
    campo("venta_post_gestion", pf::dinero(e.venta_post_gestion) + " de " +
                                    core::plataforma::cantidad(e.clientes_post_gestion, "cliente", "clientes"));

    pf::imprimir("RESULTADOS DEL PERIODO");
    const auto& r = m.resultado_periodo;
    // An unavailable result prints a single "no", so that its counters are not read as real zeros.
    if (!r.disponible) {
        campo("disponible", "no");
    } else {
        // The total and its two parts are separate fields of the model. They are not summed here,
        // so their agreement depends on the analysis that filled them.
        campo("mejoras", std::to_string(r.mejoras) + " (recuperados " + std::to_string(r.recuperados) + ", parciales " +
                             std::to_string(r.parciales) + ")");
        campo("recuperados", "con gestión " + std::to_string(r.recuperados_con_gestion) + ", sin gestión " +
                                 std::to_string(r.recuperados_sin_gestion));
        campo("venta_asociada", "con gestión " + pf::dinero(r.venta_asociada_con_gestion) + ", sin gestión " +
                                    pf::dinero(r.venta_asociada_sin_gestion));
        campo("clientes", "nuevos " + std::to_string(r.clientes_nuevos) + ", reactivados " +
                              std::to_string(r.clientes_reactivados) + ", marcas reintroducidas " +
                              std::to_string(r.marcas_reintroducidas));
    }

    pf::imprimir("CAMBIOS DEL PERIODO");
    const auto& c = m.cambio_periodo;
    // Same flag as the "gestiones_del_periodo" line above, so the two appear or are missing
    // together.
    if (!c.disponible) {
        campo("disponible", "no");
    } else {
        // The pair in parentheses follows the order of the two counts before it. With 5 improved
        // and 2 worsened, of which 3 and 1 come from earlier managements, the line reads
        // "mejoraron 5, empeoraron 2 (de gestiones anteriores al periodo: 3 y 1)". Swapping either
        // pair would change the meaning without any visible error.
        campo("con gestión",
              "mejoraron " + std::to_string(c.gestion.mejoraron) + ", empeoraron " +
                  std::to_string(c.gestion.empeoraron) +
                  " (de gestiones anteriores al periodo: " + std::to_string(c.mejoras_de_gestiones_anteriores) + " y " +
                  std::to_string(c.deterioros_de_gestiones_anteriores) + "), sin avance " +
                  std::to_string(c.gestion.sin_avance) + ", en evaluación " + std::to_string(c.gestion.en_evaluacion) +
                  ", evidencia " + pf::dinero(c.gestion.venta_evidencia));
        campo("sin gestión", "mejoraron " + std::to_string(c.natural.mejoraron) + ", empeoraron " +
                                 std::to_string(c.natural.empeoraron) + ", evidencia " +
                                 pf::dinero(c.natural.venta_evidencia));
        // Each row has seven columns split by " | ". The date is that of the result, failing that
        // the management's, failing that a dash. The last column prefers the written evidence and
        // falls back to the amount when that text is empty.
        for (const auto& f : c.detalle)
            pf::imprimir("    " + f.tipo_cambio + " | " + f.origen + " | " + f.cliente + " | " + f.senal + " | " +
                         f.responsable + " | " + texto(f.fecha_resultado ? f.fecha_resultado : f.fecha_gestion) +
                         " | " + (f.evidencia.empty() ? pf::dinero(f.importe_evidencia) : f.evidencia));
    }

    pf::imprimir("PERSPECTIVA 30 DÍAS");
    const auto& p = m.perspectiva;
    // The note takes the place of the whole outlook, so neither the horizon nor the fronts are
    // printed without data.
    if (!p.disponible) {
        campo("nota", p.nota);
    } else {
        // The validity decides how the days are worded. With 45 days, a past export reads
        // "exportación pasada: 45 días desde su corte", while another validity reads "45 días sin
        // carga, vigencia" followed by its code.
        campo("horizonte",
              p.corte + " a " + p.horizonte_fin + ", " +
                  (p.vigencia == op::VIGENCIA_EXPORTACION_PASADA
                       ? "exportación pasada: " + pf::cantidad(p.dias_sin_carga, "día", "días") + " desde su corte"
                       : pf::cantidad(p.dias_sin_carga, "día", "días") + " sin carga, vigencia " + p.vigencia));
        campo("activas", core::plataforma::cantidad(p.oportunidades_activas, "oportunidad", "oportunidades") + ", " +
                             core::plataforma::cantidad(p.clientes_activos, "cliente", "clientes") + ", valor " +
                             pf::dinero(p.valor_referencia_total));
        // A front that carries a reason in `sin_valor` shows a dash and that reason in place of
        // its two counts and its value. The parentheses around the conditional are needed, since
        // `+` binds tighter than `?:`.
        for (const auto& f : p.frentes)
            pf::imprimir("    " + f.codigo + " | " +
                         (f.sin_valor ? "— (" + *f.sin_valor + ")"
                                      : std::to_string(f.oportunidades) + " | " + std::to_string(f.clientes) + " | " +
                                            pf::dinero(f.valor_referencia)));
    }

    // The two loads share one layout, which lets them be compared line by line.
    imprimir_carga("CARGA ACTUAL", m.resultados_carga);
    imprimir_carga("CARGA COMPARADA", m.comparacion_carga);
    pf::imprimir("EVOLUCIÓN DE CARGAS");
    // The loop variable is `e2` because `e` already names the economic result in this function.
    for (const auto& e2 : m.evolucion_cargas) {
        // Three spaces, not four: each column adds one space before its name, so the first one
        // lands at the same indent as the rows of the other lists. With no columns, "venta" lands
        // there too.
        std::string linea = "   ";
        // The columns are name and value pairs that arrive with the model, so a new one shows up
        // here without a change to this code.
        for (const auto& [nombre, valor] : e2.columnas) linea += " " + nombre + "=" + pf::texto_legible(valor);
        pf::imprimir(linea + " venta=" + pf::dinero(e2.venta_carga));
    }
    pf::imprimir("CARGAS");
    // `catalogos.cargas` is a separate list from `evolucion_cargas`; this one gives a label and a
    // visual state per load, without figures.
    for (const auto& e2 : m.catalogos.cargas) pf::imprimir("    " + e2.etiqueta + " | " + e2.estado_visual);
    pf::imprimir("DIRECCIÓN");
    campo("tipo", m.direccion.tipo);
    // The month's compliance record: the goal holders' sale named beside the
    // company's while only some sellers hold a goal.
    const auto& objetivo = m.objetivo_mensual;
    // The order of the tests matters. A compliance record wins over a bare goal, and the goal over
    // the note alone, so an available objective holding both shows the compliance text. Each
    // dereference sits behind the test of its own optional.
    campo("objetivo_mensual", objetivo.disponible && objetivo.cumplimiento
                                  ? core::servicios::objetivos_ritmo_v1::texto_cumplimiento(*objetivo.cumplimiento)
                              : objetivo.disponible && objetivo.meta
                                  ? "meta " + pf::dinero(*objetivo.meta) + " · " + objetivo.nota
                                  : objetivo.nota);
    campo("nota_atribucion", m.nota_atribucion);
}

// Text that is not an integer comes back as an empty optional, which lets the caller name the
// rejected value in its own message.
std::optional<std::int64_t> leer_entero(const std::string& texto) { return pf::entero_desde_texto(texto); }

// Reads the whole command line before any analysis starts, so a wrong argument ends with 2 and
// prints no part of the model. Options that are not given leave the defaults of
// `OpcionesOperacion` in place, and a repeated option overwrites its earlier value.
int ejecutar(const consola::Argumentos& args) {
    op::OpcionesOperacion o;
    // The body also advances `i` when an option takes the next word, so one turn may consume two
    // words.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Must come before the general "--" branch. There, `--periodo=CODIGO` would match no known
        // name and end in the usage text.
        if (const auto codigo = consola::opcion_periodo(args, i)) {
            if (codigo->empty()) return 2;
            o.periodo_codigo = *codigo;
        } else if (a.rfind("--", 0) == 0) {
            // Each option that reaches this point needs a following word, so one at the end of the
            // line is a usage error, whether its name is known or not.
            if (i + 1 >= args.size()) return uso();
            // Stepping `i` here keeps the value from being read as a bare word on the next turn.
            // In "3 --carga 5", the 5 is taken together with `--carga` at position 1 and the loop
            // ends.
            const std::string& valor = args[++i];
            if (a == "--carga" || a == "--comparar") {
                // Parsed once for both load options; the conditional below then picks the field
                // that receives the number.
                const auto n = leer_entero(valor);
                if (!n) {
                    std::fputs(("El número de carga debe ser un entero: " + valor + "\n").c_str(), stderr);
                    return 2;
                }
                (a == "--carga" ? o.carga_id : o.comparar_carga_id) = *n;
            } else if (a == "--vendedor") {
                o.vendedor = valor;
            } else {
                return uso();
            }
        } else if (i == 0) {
            // The company is accepted only as the very first word. "3 --carga 5" works, while in
            // "--carga 5 3" the 3 stands at position 2 and leads to the usage text.
            const auto e = consola::leer_empresa_id(a);
            if (!e) return 2;
            o.empresa_id = *e;
        } else {
            return uso();
        }
    }
    imprimir(op::analizar_resultados_principal(o));
    return 0;
}

// Building this object during static initialisation hands over the command's name, argument line,
// description and entry function. Nothing else in this unit refers to `ejecutar`, so without the
// object the command could not be reached.
const consola::RegistroSubcomando registro{"operacion",
                                           "operacion [empresa_id] [--carga N] [--comparar N] [--periodo=CODIGO] "
                                           "[--vendedor NOMBRE]",
                                           "Modelo OPERACIÓN de un periodo: situación, gestión, cambios, cargas y "
                                           "perspectiva.",
                                           ejecutar};

}  // namespace

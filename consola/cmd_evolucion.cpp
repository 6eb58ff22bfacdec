// dorva-consola evolucion <analizar [carga_id]|ultima|periodo AAAA-MM> [empresa_id]:
// the per-load evolution evaluation of a load (stored), the changes of the
// latest analysed load, and the summary of one result month.
#include <cstdio>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/evolucion/evolucion_seguimiento_bloques.hpp"

namespace {

namespace pf = core::plataforma;
namespace es = core::servicios::evolucion_seguimiento_v1;

constexpr const char* USO = "Uso: dorva-consola evolucion <analizar [carga_id]|ultima|periodo AAAA-MM> [empresa_id]\n";

// Shorthand for the loosely typed cells that the latest-load query returns, so each can be joined
// into a printed line.
std::string texto(const pf::Valor& v) { return pf::texto_legible(v); }

// Both overloads print one indented "name: value" line under a title. The integer one converts and
// calls the text one, so the layout is set in a single place.
void campo(const std::string& nombre, const std::string& valor) { pf::imprimir("  " + nombre + ": " + valor); }
void campo(const std::string& nombre, std::int64_t valor) { campo(nombre, std::to_string(valor)); }

// Evaluates a load and prints the counters it gets back. An id left out travels on as an empty
// optional, so the choice of load belongs to analizar_carga; the title prints the carga_id of the
// result, which tells the user which load was evaluated. The write preparation comes first because
// the evaluation is stored.
int analizar(std::optional<std::int64_t> carga_id, std::optional<std::int64_t> empresa_id) {
    consola::preparar_escritura();
    const auto r = es::analizar_carga(core::database::DB_PATH(), carga_id, empresa_id);
    pf::imprimir("EVOLUCIÓN DE LA CARGA " + std::to_string(r.carga_id) + " (" + r.version + ")");
    campo("empresa_id", r.empresa_id);
    campo("nombre_archivo", texto(r.nombre_archivo));
    // This id is a plain number in which 0 means no earlier run and prints as a dash. The next one
    // is an optional, so there only an empty value gives the dash.
    campo("ejecucion_antes_id", r.ejecucion_antes_id ? std::to_string(r.ejecucion_antes_id) : "—");
    campo("ejecucion_despues_id", r.ejecucion_despues_id ? std::to_string(*r.ejecucion_despues_id) : "—");
    // The earlier cut may be missing and then leaves the field blank; the later one is read
    // without a check.
    campo("corte_antes", r.corte_antes ? pf::texto_iso(*r.corte_antes) : "");
    campo("corte_despues", pf::texto_iso(r.corte_despues));
    campo("casos_evaluados", r.casos_evaluados);
    // The printed label differs from the member it shows. ultima prints its
    // oportunidades_afectadas under this same label, so the two outputs can be compared.
    campo("casos_tocados_por_la_carga", r.oportunidades_afectadas);
    campo("casos_con_cambio_comercial", r.casos_con_cambio_comercial);
    campo("recuperados", r.recuperados);
    campo("recuperaciones_parciales", r.recuperaciones_parciales);
    campo("empeoraron", r.empeoraron);
    campo("siguen_pendientes", r.siguen_pendientes);
    campo("sin_cambio", r.sin_cambio);
    campo("casos_venta_sin_gestion", r.casos_venta_sin_gestion);
    campo("clientes_venta_sin_gestion", r.clientes_venta_sin_gestion);
    campo("recuperados_con_gestion", r.recuperados_con_gestion);
    campo("recuperados_sin_gestion", r.recuperados_sin_gestion);
    campo("parciales_con_gestion", r.parciales_con_gestion);
    campo("parciales_sin_gestion", r.parciales_sin_gestion);
    campo("nuevas_alertas", r.nuevas_alertas);
    return 0;
}

// Only reads, so it skips the write preparation that analizar makes. An empty head means no load
// has been analysed yet, which is a normal answer with status 0, not an error.
int ultima(std::optional<std::int64_t> empresa_id) {
    const auto d = es::detalle_ultima_carga(core::database::DB_PATH(), empresa_id);
    if (d.head.vacio()) {
        pf::imprimir("Aún no existe un análisis de carga.");
        return 0;
    }
    pf::imprimir("ÚLTIMA CARGA ANALIZADA");
    // These names are both the keys looked up in the head and the labels printed, so renaming one
    // changes the lookup too.
    for (const char* c : {"carga_id", "estado_analisis", "version_motor_evolucion", "corte_antes", "corte_despues"})
        campo(c, texto(d.head[c]));
    // Counted from the rows themselves rather than read from the head, so the figure agrees with
    // the list printed below.
    campo("casos_evaluados", static_cast<std::int64_t>(d.rows.size()));
    campo("casos_tocados_por_la_carga", texto(d.head["oportunidades_afectadas"]));
    campo("nuevas_alertas", texto(d.head["nuevas_alertas"]));
    pf::imprimir("CASOS EVALUADOS (" + std::to_string(d.rows.size()) + ")");
    // One line per case, with its state before and after the load joined by an arrow. The sale
    // cell goes through _f to become a number, which miles then writes with two decimals.
    for (const auto& f : d.rows)
        pf::imprimir("    " + texto(f["clave_oportunidad"]) + " | " + texto(f["cliente"]) + " | " +
                     texto(f["incidencia_etiqueta"]) + " | " + texto(f["estado_evolucion_antes"]) + " -> " +
                     texto(f["estado_evolucion_despues"]) + " | " + texto(f["evolucion_comercial"]) + " | gestión " +
                     texto(f["gestion_previa"]) + " | venta " +
                     pf::miles(es::detalle::_f(f["venta_cliente_carga"]), 2));
    return 0;
}

// Prints the summary of one month. The title shows the period held in the result, not the argument
// as received.
int periodo(const std::string& mes, std::optional<std::int64_t> empresa_id) {
    const auto r = es::resumen_periodo(core::database::DB_PATH(), mes, empresa_id);
    pf::imprimir("EVOLUCIÓN DEL PERIODO " + r.periodo);
    campo("cargas", r.cargas);
    campo("casos_evaluados", r.casos_evaluados);
    campo("casos_tocados_por_la_carga", r.casos_tocados_carga);
    campo("casos_con_cambio_comercial", r.casos_con_cambio_comercial);
    campo("recuperados", r.recuperados);
    campo("recuperaciones_parciales", r.recuperaciones_parciales);
    campo("empeoraron", r.empeoraron);
    campo("siguen_pendientes", r.siguen_pendientes);
    campo("sin_cambio", r.sin_cambio);
    campo("casos_venta_sin_gestion", r.casos_venta_sin_gestion);
    campo("clientes_venta_sin_gestion", r.clientes_venta_sin_gestion);
    campo("con_gestion_previa", r.con_gestion_previa);
    campo("recuperados_con_gestion", r.recuperados_con_gestion);
    campo("recuperados_sin_gestion", r.recuperados_sin_gestion);
    campo("en_observacion_30d", r.en_observacion_30d);
    campo("consolidados_30d", r.consolidados_30d);
    campo("cuadre_categorias", r.cuadre_categorias);
    // The tally flag is only reported: a month that prints "no" here still ends with status 0.
    campo("cuadra", r.cuadra ? "sí" : "no");
    return 0;
}

// Picks the action from args[0]; the sizes tested below count that word too. A known action with
// too many arguments fails its own test, matches no other and reaches the final usage message:
// "ultima 1 2" has size 3, over its limit of 2, so it returns 2.
int ejecutar(const consola::Argumentos& args) {
    const auto uso = [] {
        std::fputs(USO, stderr);
        return 2;
    };
    if (args.empty()) return uso();
    // Prints the complaint itself, naming the argument, so a caller that gets an empty result only
    // has to return 2.
    const auto entero = [](const std::string& t, const char* nombre) -> std::optional<std::int64_t> {
        const auto v = pf::entero_desde_texto(t);
        if (!v) std::fprintf(stderr, "%s debe ser un número entero: %s\n", nombre, t.c_str());
        return v;
    };
    if (args[0] == "analizar" && args.size() <= 3) {
        std::optional<std::int64_t> carga, empresa;
        // Assigns and tests in one step. The test asks whether a number was read, not whether it
        // is nonzero, so an id of 0 passes. With "analizar 12 3", carga becomes 12 and empresa 3;
        // as arguments go by position, a company can only be given after a load.
        if (args.size() >= 2 && !(carga = entero(args[1], "carga_id"))) return 2;
        if (args.size() == 3 && !(empresa = entero(args[2], "empresa_id"))) return 2;
        return analizar(carga, empresa);
    }
    if (args[0] == "ultima" && args.size() <= 2) {
        std::optional<std::int64_t> empresa;
        if (args.size() == 2 && !(empresa = entero(args[1], "empresa_id"))) return 2;
        return ultima(empresa);
    }
    // The month is required, so the size is 2 without a company and 3 with one. The company is
    // checked before the month is read.
    if (args[0] == "periodo" && (args.size() == 2 || args.size() == 3)) {
        std::optional<std::int64_t> empresa;
        if (args.size() == 3 && !(empresa = entero(args[2], "empresa_id"))) return 2;
        return periodo(consola::leer_mes(args[1]), empresa);
    }
    return uso();
}

const consola::RegistroSubcomando registro{
    "evolucion", "evolucion <analizar [carga_id]|ultima|periodo AAAA-MM> [empresa_id]",
    "Evalúa la evolución comercial de una carga, muestra la última carga analizada o resume un mes.", ejecutar};

}  // namespace

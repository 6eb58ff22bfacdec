// dorva-consola seguimiento <historial|estado|prueba|tablero|vigentes>: the
// follow-up log of an opportunity's key, its current state, the registry's
// self-test, the SEGUIMIENTO board's read (the view model merged with the
// current data as of today, as the screen reads it) and the current-data
// snapshot alone.
#include <cstdint>
#include <cstdio>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/servicios/seguimiento/seguimiento_datos_vigentes.hpp"
#include "core/servicios/seguimiento/seguimiento_vista_base.hpp"
#include "core/servicios/seguimiento/seguimiento_panel.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"

namespace {

namespace pf = core::plataforma;
namespace so = core::servicios::seguimiento_orbel;
namespace cc = core::servicios::ciclo_casos;

namespace sv = core::servicios::seguimiento_vista_base_v1;
namespace sp = core::servicios::seguimiento_panel;
namespace sdv = core::servicios::seguimiento_datos_vigentes_v18;
namespace vc = core::servicios::vocabulario_casos;

constexpr const char* USO =
    "Uso: dorva-consola seguimiento <historial|estado> <oportunidad_id> | seguimiento prueba\n"
    "     dorva-consola seguimiento tablero [empresa_id] | seguimiento vigentes\n";

// Gives the loosely typed values of the records one readable form, used for loose fields in the
// reports below.
std::string texto(const pf::Valor& v) { return pf::texto_legible(v); }

// A record's fields as the console prints them, each user as DORVA names it
// on every screen (`vocabulario_casos::usuario_visible`): the program's own
// closures under DORVA's name, never the stored automatic user.
std::string campos(const pf::Registro& r) {
    // Works on a copy, since the names are changed for display and the caller's record must keep
    // its stored user.
    pf::Registro visible = r;
    // The field is tested for presence before it is read and then for null, so a record without a
    // user does not gain the field and a null one is not turned into a name.
    for (const char* campo : {"usuario", "ultimo_usuario"})
        if (visible.contiene(campo) && !pf::es_nulo(visible[campo]))
            visible.poner(campo, pf::Valor{vc::usuario_visible(visible[campo])});
    return consola::campos_legibles(visible);
}

// Keeps a count that does not exist apart from a count of zero: nullopt gives a dash and 0 gives
// "0".
std::string opcional(const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : "—"; }

// The prefix carries both the indentation and the label, so the caller decides where the target
// sits in its block.
void imprimir_objetivo(const char* prefijo, const core::servicios::reglas_resolucion_oportunidades_v18::Objetivo& o) {
    pf::imprimir(std::string(prefijo) + "id=" + texto(o.producto_id_orbel) + " | sku=" + o.sku +
                 " | producto=" + o.producto + " | fuente=" + o.fuente);
}

// The board's read as the screen makes it: the view model, the snapshot and
// the merge as of today; then every case in display order with its statistics.
int tablero(std::int64_t empresa_id) {
    const auto datos = sp::consultar_seguimientos(empresa_id);
    const sdv::Vigentes vigentes;
    // Today is taken once and passed to both the merge and the indicators, so a run that crosses
    // midnight does not mix two days.
    const auto hoy = pf::hoy_local();
    // The snapshot is lent by pointer, and it is declared before the merge so that it outlives the
    // result that was built from it.
    const auto fusion = sv::fusionar(datos, &vigentes, hoy);
    pf::imprimir("hoy: " + pf::texto_iso(hoy));
    pf::imprimir("aviso: " + datos.aviso);
    pf::imprimir("corte: " + texto(datos.corte));
    pf::imprimir("historial: " +
                 pf::cantidad(static_cast<std::int64_t>(datos.historial.size()), "movimiento", "movimientos"));
    for (const auto& f : datos.historial) pf::imprimir("  " + campos(f));
    // The tasks are the open cases and the closed ones, every screen's two sets.
    std::int64_t abiertas = 0;
    // The comparison adds 1 for a state that is not a closing one and 0 otherwise. The closed
    // count is then the rest: with 7 tasks and 5 open, 2 are closed, so the two parts add up to
    // the total printed beside them.
    for (const auto& f : datos.actuales) abiertas += !vc::estado_de_cierre(f["estado"]);
    const auto tareas = static_cast<std::int64_t>(datos.actuales.size());
    pf::imprimir("actuales: " + pf::cantidad(tareas, "tarea", "tareas") + ": " +
                 pf::cantidad(abiertas, "caso abierto", "casos abiertos") + " y " +
                 pf::cantidad(tareas - abiertas, "cerrado", "cerrados"));
    for (const auto& f : datos.actuales) pf::imprimir("  " + campos(f));
    // This part of the view model may be absent, and the dash printed then differs from a reading
    // that exists with 0 claves.
    if (datos.inteligencia) {
        pf::imprimir("inteligencia: " + datos.inteligencia->version + " | corte=" + texto(datos.inteligencia->corte) +
                     " | " +
                     pf::cantidad(static_cast<std::int64_t>(datos.inteligencia->por_clave.size()), "clave", "claves"));
        for (const auto& [clave, tarea] : datos.inteligencia->por_clave)
            pf::imprimir("  " + clave + " -> " + campos(tarea));
    } else {
        pf::imprimir("inteligencia: —");
    }
    pf::imprimir("casos: " + std::to_string(fusion.casos.size()));
    // These are the cases after the merge, while the actuales above are the rows before it;
    // printing both lets a difference be traced to the merge. The factors are joined into one text
    // to keep a case on a single line.
    for (const auto& caso : fusion.casos) {
        std::string factores;
        for (const auto& f : caso.factores) factores += (factores.empty() ? "" : " ; ") + f;
        pf::imprimir("  " + campos(caso.fila) + " || factores=" + factores);
    }
    pf::imprimir("estadisticas: " + pf::cantidad(static_cast<std::int64_t>(fusion.stats.size()), "clave", "claves"));
    // The statistics are keyed by clave and not nested under the cases, so a line here is matched
    // to its case by that key. The first and last managements are optional and shown as a dash
    // when there is none.
    for (const auto& [clave, e] : fusion.stats) {
        pf::imprimir("  " + clave + " | movimientos=" + std::to_string(e.movimientos) + " | gestiones_reales=" +
                     std::to_string(e.gestiones_reales) + " | dias_sin_movimiento=" + opcional(e.dias_sin_movimiento) +
                     " | tiempo_primera_gestion=" + opcional(e.tiempo_primera_gestion) +
                     " | posposiciones=" + std::to_string(e.posposiciones));
        pf::imprimir("    ultima: " + (e.ultima_gestion ? campos(*e.ultima_gestion) : std::string("—")));
        pf::imprimir("    primera: " + (e.primera_gestion ? campos(*e.primera_gestion) : std::string("—")));
    }
    // Calculated from the merged cases and their statistics, so it has to come after the merge and
    // would give other figures if fed with datos.actuales.
    const auto ind = sv::calcular_indicadores(fusion.casos, fusion.stats, hoy);
    pf::imprimir("indicadores: en_gestion=" + std::to_string(ind.de("EN_GESTION")) + " hoy=" + std::to_string(ind.hoy) +
                 " vencida=" + std::to_string(ind.de("VENCIDA")) + " pospuesto=" + std::to_string(ind.de("POSPUESTO")) +
                 " sin_fecha_proxima=" + std::to_string(ind.de("SIN_FECHA_PROXIMA")) + " sin_movimiento=" +
                 std::to_string(ind.sin_movimiento) + " pendientes_iniciar=" + std::to_string(ind.pendientes_iniciar) +
                 " pospuestas_reiteradas=" + std::to_string(ind.pospuestas_reiteradas) + " | " + ind.resumen());
    return 0;
}

// The current-data snapshot: every entry in the store's order with its closing verdict.
int vigentes() {
    // Building the snapshot loads it; the rest of the function just prints its parts. No company
    // is passed.
    const sdv::Vigentes v;
    // The four sizes belong to different indexes over the snapshot and need not agree: one client,
    // for instance, can hold several entries.
    pf::imprimir("entradas: " + std::to_string(v.orden.size()) + " | claves: " + std::to_string(v.by_key.size()) +
                 " | clientes: " + std::to_string(v.by_client.size()) +
                 " | ids: " + std::to_string(v.old_id_to_key.size()));
    for (const auto& e : v.orden) {
        pf::imprimir(campos(e->campos));
        // The closing verdict is taken by reference from the entry, with its source and its sale
        // optional; the target is printed whatever the result.
        const auto& c = e->cierre_info_v17;
        pf::imprimir("  cierre: " + c.resultado + " | " + c.motivo + " | fuente=" + c.fuente.value_or("—"));
        imprimir_objetivo("  objetivo: ", c.objetivo);
        pf::imprimir("  venta: " + (c.venta ? campos(*c.venta) : std::string("—")));
    }
    // Lists each client's claves in the order by_client holds them, which allows this index to be
    // checked against the entries above.
    for (const auto& [cliente, entradas] : v.by_client) {
        std::string claves;
        for (const auto& e : entradas) claves += " " + texto((*e)["clave_oportunidad"]);
        pf::imprimir("cliente " + std::to_string(cliente) + ":" + claves);
    }
    // Unsigned on purpose of the arithmetic: a long list overflows, and unsigned values wrap
    // around in a defined way where signed ones would not.
    std::uint64_t suma = 0;
    // Folds the pairs into one number that depends on their order. With id 5 and a clave of 3
    // characters the sum is 8; with id 6 and 4 characters next it is 8 * 31 + 6 + 4 = 258. The
    // length of the clave enters the sum, not its text, so equal fingerprints do not prove equal
    // claves.
    for (const auto& [id, clave] : v.old_id_to_key) suma = suma * 31 + static_cast<std::uint64_t>(id) + clave.size();
    pf::imprimir("ids: " + std::to_string(v.old_id_to_key.size()) + " | huella " + std::to_string(suma));
    return 0;
}

// Chooses by the first word together with the number of arguments, so a known word with extra
// arguments falls through to the usage text: "vigentes 3" matches no branch and ends with code 2.
int ejecutar(const consola::Argumentos& args) {
    if (args.size() == 1 && args[0] == "prueba") {
        so::ejecutar_prueba();
        pf::imprimir("Prueba del registro de seguimiento completada.");
        return 0;
    }
    if (!args.empty() && args[0] == "tablero" && args.size() <= 2) {
        // With no second argument the company is 1. A second one that cannot be read leaves the
        // optional empty and ends with code 2, before the board is consulted.
        const auto empresa = args.size() == 2 ? consola::leer_empresa_id(args[1]) : std::optional<std::int64_t>{1};
        if (!empresa) return 2;
        return tablero(*empresa);
    }
    if (args.size() == 1 && args[0] == "vigentes") return vigentes();
    // Past this test there are exactly two arguments and the first is historial or estado, which
    // is what makes the reading of args[1] below valid and lets the last part assume estado.
    if (args.size() != 2 || (args[0] != "historial" && args[0] != "estado")) {
        std::fputs(USO, stderr);
        return 2;
    }
    // The id is read before the connection is opened, so a text that is not a whole number is
    // reported on stderr without touching the store.
    const auto id = pf::entero_desde_texto(args[1]);
    if (!id) {
        std::fprintf(stderr, "oportunidad_id debe ser un número entero: %s\n", args[1].c_str());
        return 2;
    }
    SQLite::Database con = so::conectar(true);
    if (args[0] == "historial") {
        const auto filas = so::consultar_historial(con, *id);
        pf::imprimir("Historial de la oportunidad " + std::to_string(*id) + ": " +
                     pf::cantidad(static_cast<std::int64_t>(filas.size()), "gestión", "gestiones"));
        // The rows are handed over so that the position returned refers to this same list; sorting
        // or filtering filas between this call and the loop would move the mark.
        const auto corte = cc::corte_de_historial(con, *id, filas);
        for (std::size_t i = 0; i < filas.size(); ++i) {
            const auto& f = filas[i];
            // The mark goes before the row with that index: with antes_de equal to 2 it appears
            // after rows 0 and 1. A history without a cut, or with no rows, prints no mark.
            if (corte && corte->antes_de == i) pf::imprimir("Nuevo episodio: " + corte->motivo);
            pf::imprimir(campos(f));
        }
        return 0;
    }
    const auto e = so::consultar_estado(con, *id);
    pf::imprimir("estado: " + texto(e.estado));
    pf::imprimir("fecha_proxima_gestion: " + texto(e.fecha_proxima_gestion));
    pf::imprimir("resultado_gestion: " + texto(e.resultado_gestion));
    pf::imprimir("fecha: " + texto(e.fecha));
    pf::imprimir("seguimiento_id: " + texto(e.seguimiento_id));
    // The agenda question is asked separately of the registry, over the same connection and id,
    // rather than deduced from the fields above. The explicit std::string is needed because two
    // plain literals cannot be joined with a plus sign.
    pf::imprimir(std::string("en agenda hoy: ") + (so::debe_aparecer_en_agenda(con, *id) ? "sí" : "no"));
    return 0;
}

// The usage forms listed here repeat those in USO, so a new subcommand has to be added to both
// texts and to ejecutar.
const consola::RegistroSubcomando registro{
    "seguimiento",
    "seguimiento <historial|estado> <oportunidad_id> | seguimiento prueba | seguimiento tablero [empresa_id] | "
    "seguimiento vigentes",
    "Muestra el historial o el estado de seguimiento de una oportunidad, ejecuta la prueba del registro, o "
    "muestra la lectura del tablero SEGUIMIENTO (casos de hoy) o los datos vigentes de sus casos.",
    ejecutar};

}  // namespace

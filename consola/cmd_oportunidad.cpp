// dorva-consola oportunidad <estado|objetivo|asignar|retirar|auditar>: the
// effective state and closure verdict of an opportunity, its target product,
// the assignment and state service, and the passes over automatic closures.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/reglas/reglas_resolucion_oportunidades.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace {

namespace pf = core::plataforma;
namespace rr = core::servicios::reglas_resolucion_oportunidades_v18;
namespace ou = core::servicios::oportunidades_unificadas;
namespace so = core::servicios::seguimiento_orbel;

// Optional words are told apart by position alone: for `asignar`, a next date can be given only
// after a comment. `corregir` and `historico` prepare the store for writing; plain `auditar` does
// not.
constexpr const char* USO =
    "Uso: dorva-consola oportunidad estado <oportunidad_id>\n"
    "     dorva-consola oportunidad objetivo <oportunidad_id>\n"
    "     dorva-consola oportunidad asignar <empresa_id> <oportunidad_id> <responsable> <estado> [comentario] "
    "[fecha_proxima]\n"
    "     dorva-consola oportunidad retirar <empresa_id> <oportunidad_id> [nota]\n"
    "     dorva-consola oportunidad auditar [corregir|historico]\n";

// The 2 returned here is also what a rejected id gives, so a caller of the program sees one code
// for a wrong command line.
int uso() {
    std::fputs(USO, stderr);
    return 2;
}

std::string texto(const pf::Valor& v) { return pf::texto_legible(v); }

// Reports the rejected text itself, so callers just return 2 on an empty result and must not print
// a second message.
std::optional<std::int64_t> leer_id(const std::string& s) {
    const auto id = pf::entero_desde_texto(s);
    if (!id) std::fprintf(stderr, "oportunidad_id debe ser un número entero: %s\n", s.c_str());
    return id;
}

// Shared by the `objetivo` action and the end of the `estado` report. The product id is a variant
// value and needs `texto`; the other three fields are plain strings.
void imprimir_objetivo(const rr::Objetivo& o) {
    pf::imprimir("producto_id_orbel: " + texto(o.producto_id_orbel));
    pf::imprimir("sku: " + o.sku);
    pf::imprimir("producto: " + o.producto);
    pf::imprimir("fuente: " + o.fuente);
}

// Answers both reading actions over one connection, which stays open until the function returns.
// Anything other than "objetivo" is treated as "estado", so the caller must have checked the
// action already.
int consultar(const std::string& accion, const std::string& id_texto) {
    const auto id = leer_id(id_texto);
    if (!id) return 2;
    SQLite::Database con = so::conectar(true);
    const auto opp = so::obtener_oportunidad(con, *id);
    // Returns before the state and the closure verdict are worked out, which the target product
    // does not need.
    if (accion == "objetivo") {
        imprimir_objetivo(rr::resolver_objetivo(con, opp));
        return 0;
    }
    // The effective state starts from the case's state in force (the key's
    // life across runs), not from this run's stored row: a person's closure on
    // an earlier run's opportunity holds while the key stays detected.
    pf::Registro vigente = opp;
    // Null is tested before the text is trimmed, so a key made of blanks counts as missing too.
    // Without a key, the copy keeps the stored state of this row. The replacement goes into
    // `vigente` and leaves `opp` as it was read.
    if (const pf::Valor& clave = opp["clave_oportunidad"];
        !pf::es_nulo(clave) && !pf::recortar(pf::texto_valor(clave)).empty())
        vigente.poner("estado", so::consultar_estado(con, *id).estado);
    // The pair holds the effective state and the verdict behind it, both worked out from the copy
    // with the state in force.
    const auto [estado, v] = rr::estado_efectivo(con, vigente);
    // Taken from `opp` and not from `vigente`, so the report can show a stored state that differs
    // from the effective one.
    pf::imprimir("estado almacenado: " + texto(opp["estado"]));
    pf::imprimir("estado efectivo: " + estado);
    pf::imprimir("veredicto: " + v.resultado + (v.fuente ? " (" + *v.fuente + ")" : std::string()));
    pf::imprimir("motivo: " + v.motivo);
    // Not every verdict rests on a sale; without one the line is left out instead of printing
    // blanks.
    if (v.venta) pf::imprimir("venta: " + texto((*v.venta)["venta_id"]) + " del " + texto((*v.venta)["fecha"]));
    imprimir_objetivo(v.objetivo);
    return 0;
}

// `args[0]` is still the word "auditar", so a size of 2 means one extra word. An unknown extra
// word matches neither pass and falls through to the size test, which prints the usage text.
int auditar(const consola::Argumentos& args) {
    const auto ruta = core::database::DB_PATH();
    if (args.size() == 2 && args[1] == "corregir") {
        // Comes before the pass that reopens opportunities, since that pass changes the store.
        consola::preparar_escritura();
        pf::imprimir("Oportunidades reabiertas: " + std::to_string(rr::corregir_cierres_invalidos(ruta).corregidos));
        return 0;
    }
    if (args.size() == 2 && args[1] == "historico") {
        consola::preparar_escritura();
        pf::imprimir("Correcciones registradas: " +
                     std::to_string(rr::registrar_correcciones_historicas(ruta).registradas));
        return 0;
    }
    if (args.size() != 1) return uso();
    const auto r = rr::auditar_cierres(ruta);
    pf::imprimir("Cierres automáticos evaluados: " + std::to_string(r.evaluados) +
                 " | válidos: " + std::to_string(r.validos) + " | inválidos: " + std::to_string(r.invalidos) +
                 " | sin decidir: " + std::to_string(r.desconocidos));
    // The detail lists whatever records the audit returned, with no filter by verdict here.
    for (const auto& d : r.detalle)
        pf::imprimir(texto(d.oportunidad_id) + " | " + texto(d.clave) + " | " + texto(d.detector) + " | " +
                     d.resultado + " | " + d.motivo);
    return 0;
}

// Chooses by action and number of words together. A known action with a wrong count matches no
// branch and reaches the last `uso()`; `auditar` is the exception, as it checks its own count.
int ejecutar(const consola::Argumentos& args) {
    if (args.empty()) return uso();
    const std::string& accion = args[0];
    if ((accion == "estado" || accion == "objetivo") && args.size() == 2) return consultar(accion, args[1]);
    if (accion == "auditar") return auditar(args);
    // The counts include the action word. `asignar` has four required words and two optional ones,
    // hence 5 to 7; `retirar` has two required and one optional, hence 3 or 4.
    if ((accion == "asignar" && args.size() >= 5 && args.size() <= 7) ||
        (accion == "retirar" && args.size() >= 3 && args.size() <= 4)) {
        const auto empresa = consola::leer_empresa_id(args[1]);
        // The second id is parsed only once the company is valid, so a line with both wrong does
        // not also complain about the opportunity.
        const auto id = empresa ? leer_id(args[2]) : std::nullopt;
        if (!empresa || !id) return 2;
        // Placed after both ids are checked, so a mistyped number ends the command before the
        // store is prepared for writing.
        consola::preparar_escritura();
        if (accion == "retirar") {
            namespace eg = core::servicios::equipo_gerencial;
            // Filled by the call through its last argument. If it is still empty afterwards, there
            // was no one to remove; the command says so and still returns 0.
            std::optional<std::string> retirado;
            ou::retirar_responsable(*empresa, *id, args.size() == 4 ? args[3] : "", std::nullopt, &retirado);
            pf::imprimir(retirado ? "Responsable retirado de la oportunidad " + std::to_string(*id) + "."
                                  : std::string(eg::RETIRO_SIN_RESPONSABLE));
            return 0;
        }
        // A missing comment is passed as an empty string and a missing date as an empty optional.
        // With 6 words the last one is the comment and no date is given; with 7 the last one is
        // the date.
        const auto r =
            ou::guardar_asignacion_y_estado(*empresa, *id, args[3], args[4], args.size() >= 6 ? args[5] : "",
                                            args.size() == 7 ? std::optional<std::string>(args[6]) : std::nullopt);
        pf::imprimir("responsable: " + r.responsable);
        pf::imprimir("estado: " + r.estado);
        pf::imprimir("fecha_proxima_gestion: " + r.fecha_proxima_gestion.value_or("—"));
        pf::imprimir(std::string("cambio_responsable: ") + (r.cambio_responsable ? "sí" : "no"));
        pf::imprimir("tipo_movimiento: " + r.tipo_movimiento);
        pf::imprimir("seguimiento_id: " + std::to_string(r.seguimiento_id));
        return 0;
    }
    return uso();
}

// Ties the word "oportunidad" to `ejecutar` when the program's static objects are built; the
// actions listed here must be kept in step with those `ejecutar` accepts.
const consola::RegistroSubcomando registro{
    "oportunidad", "oportunidad <estado|objetivo|asignar|retirar|auditar> ...",
    "Estado efectivo, producto objetivo, asignación y auditoría de cierres automáticos de oportunidades.", ejecutar};

}  // namespace

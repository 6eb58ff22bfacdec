// dorva-consola bonificaciones resumen [empresa_id]
// dorva-consola bonificaciones clasificar [empresa_id] [carga_id]
// dorva-consola bonificaciones confirmar <venta_id> <bonificacion|venta_real> [usuario]
// The commercial classification of sale lines: the summary per class, the
// automatic marking of possible bonuses and the user's confirmation. The
// writes run in one BEGIN IMMEDIATE transaction, rolled back on any error.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "consola/subcomandos.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace {

namespace cc = core::servicios::clasificacion_comercial_ventas_v1;
using core::plataforma::imprimir;

// Turns the words typed after "bonificaciones" into one call to the classification service and
// prints its answer. ejecutar picks the action by the first word. The action checks its own
// arguments, opens a connection through abrir and hands it to the service. The two actions that
// write call preparar_escritura before they open. Bad arguments end with 2 before the database is
// opened, and a finished action ends with 0. Exceptions are not caught here, so they go on to the
// caller of ejecutar.
constexpr const char* USO =
    "Uso: dorva-consola bonificaciones resumen [empresa_id]\n"
    "     dorva-consola bonificaciones clasificar [empresa_id] [carga_id]\n"
    "     dorva-consola bonificaciones confirmar <venta_id> <bonificacion|venta_real> [usuario]\n";

// An absent argument gives omision, while unreadable text prints its message and gives an empty
// optional, so callers only test for empty and return 2. With args holding just "resumen",
// entero(args, 1, 1, ...) finds 1 >= 1 and returns the default company 1.
std::optional<std::int64_t> entero(const consola::Argumentos& args, std::size_t i, std::int64_t omision,
                                   const char* nombre) {
    if (i >= args.size()) return omision;
    const auto v = core::plataforma::entero_desde_texto(args[i]);
    if (!v) std::fprintf(stderr, "%s debe ser un número entero: %s\n", nombre, args[i].c_str());
    return v;
}

SQLite::Database abrir() { return core::sqlite_context::abrir_analisis(core::database::DB_PATH()); }

int resumen(const consola::Argumentos& args) {
    // The comma operator drops the character count that fprintf returns, so the value returned is
    // 2.
    if (args.size() > 2) return std::fprintf(stderr, "%s", USO), 2;
    const auto empresa_id = entero(args, 1, 1, "empresa_id");
    if (!empresa_id) return 2;
    auto con = abrir();
    const auto r = cc::resumen(con, *empresa_id);
    imprimir("CLASIFICACIÓN COMERCIAL · " + std::string(cc::VERSION));
    if (r.empty()) imprimir("Sin líneas clasificadas.");
    for (const auto& [clase, c] : r) {
        imprimir({clase + ":", std::to_string(c.registros), "líneas ·", std::to_string(c.clientes), "clientes · costo",
                  core::plataforma::dinero(c.costo)});
    }
    return 0;
}

int clasificar(const consola::Argumentos& args) {
    if (args.size() > 3) return std::fprintf(stderr, "%s", USO), 2;
    const auto empresa_id = entero(args, 1, 1, "empresa_id");
    if (!empresa_id) return 2;
    std::optional<std::int64_t> carga_id;
    // carga_id stays empty unless the third word is given, so the service can tell "no load named"
    // from a load number. The default 0 passed below is never used, because the size is already
    // known to be 3.
    if (args.size() == 3) {
        carga_id = entero(args, 2, 0, "carga_id");
        if (!carga_id) return 2;
    }
    // Comes after the argument checks, so a mistyped command prepares no write, and before abrir.
    consola::preparar_escritura();
    auto con = abrir();
    const auto r = cc::clasificar_posibles_bonificaciones(con, *empresa_id, carga_id);
    imprimir("CLASIFICACIÓN DE POSIBLES BONIFICACIONES · " + r.version);
    imprimir({"candidatas:", std::to_string(r.candidatas), "· insertadas:", std::to_string(r.insertadas),
              "· existentes:", std::to_string(r.existentes)});
    imprimir({"regla: importe <=", core::plataforma::texto_real(r.regla.importe_max),
              "· ratio <=", core::plataforma::texto_real(r.regla.ratio_max),
              "· costo >=", core::plataforma::texto_real(r.regla.costo_min)});
    return 0;
}

int confirmar(const consola::Argumentos& args) {
    // The size tests stand first because || stops at the first true one: args[2] is read only once
    // it is known to exist.
    if (args.size() < 3 || args.size() > 4 || (args[2] != "bonificacion" && args[2] != "venta_real"))
        return std::fprintf(stderr, "%s", USO), 2;
    const auto venta_id = entero(args, 1, 0, "venta_id");
    if (!venta_id) return 2;
    consola::preparar_escritura();
    auto con = abrir();
    // The word was limited above to two values, so false here can only mean "venta_real". Without
    // a fourth word the confirmation is made under the name "USUARIO".
    const auto r = cc::confirmar(con, *venta_id, args[2] == "bonificacion", args.size() == 4 ? args[3] : "USUARIO");
    imprimir({"Venta", std::to_string(r.venta_id), "clasificada como", r.clasificacion});
    return 0;
}

int ejecutar(const consola::Argumentos& args) {
    if (args.empty()) return std::fprintf(stderr, "%s", USO), 2;
    if (args[0] == "resumen") return resumen(args);
    if (args[0] == "clasificar") return clasificar(args);
    if (args[0] == "confirmar") return confirmar(args);
    std::fprintf(stderr, "%s", USO);
    return 2;
}

const consola::RegistroSubcomando registro{
    "bonificaciones", "bonificaciones <resumen|clasificar|confirmar> ...",
    "Clasificación comercial de líneas de venta: resumen por clase, posibles bonificaciones y confirmaciones.",
    ejecutar};

}  // namespace

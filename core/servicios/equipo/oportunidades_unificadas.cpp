/*
 * Writes what a person decides about an opportunity: who owns it and in which state, or that
 * nobody owns it any more. Both writers open a connection, check the schema, start an immediate
 * transaction, resolve the stable key and ask `ciclo_casos` for a Decision, which they then hand
 * to the functions that write. The save checks its inputs before it opens the database, and
 * `rechazo_de_entradas` applies the same text limits without one. Failures leave as exceptions, so
 * a normal return means the transaction was confirmed.
 */
#include "core/servicios/equipo/oportunidades_unificadas.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::oportunidades_unificadas {

namespace pf = core::plataforma;
namespace eg = core::servicios::equipo_gerencial;
namespace lr = core::servicios::lectura_registros;
namespace so = core::servicios::seguimiento_orbel;
namespace sc = core::sqlite_context;
namespace cg = core::servicios::clientes_gestionables;

namespace {

// The company's key of the opportunity, trimmed; refused when missing or blank.
std::string clave_estable(SQLite::Database& con, std::int64_t empresa_id, std::int64_t oportunidad_id) {
    // An absent key becomes "" here, so the one test below covers both a missing and a blank key.
    // Callers run this inside their transaction, before any write.
    const std::string clave = pf::recortar(eg::detalle::clave_asignacion(con, empresa_id, oportunidad_id).value_or(""));
    if (clave.empty()) throw pf::ErrorValor("La oportunidad no existe o no posee clave estable.");
    return clave;
}

// Callers trim first, so a note of only spaces arrives as "" and is passed on as no value instead
// of as empty text.
std::optional<std::string> o_nada(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

}  // namespace

namespace {
constexpr const char* MENSAJE_SIN_VENDEDOR = "SIN VENDEDOR no puede asignarse como responsable.";
// The figures in these two texts are written by hand and have to change together with
// MAX_RESPONSABLE and MAX_COMENTARIO.
constexpr const char* MENSAJE_RESPONSABLE_LARGO = "El responsable no puede superar 90 caracteres.";
constexpr const char* MENSAJE_COMENTARIO_LARGO = "El comentario no puede superar 500 caracteres.";
}  // namespace

// The first failing test decides the message, the responsible before the comment. A blank
// responsible gets no refusal here; that one, like those of the state and the date, belongs to the
// save.
std::optional<std::string> rechazo_de_entradas(const std::string& responsable, const std::string& comentario) {
    const std::string quien = pf::recortar(responsable);
    if (!quien.empty() && pf::mayusculas(quien) == eg::SIN_VENDEDOR) return MENSAJE_SIN_VENDEDOR;
    // Measured after trimming and with a strict comparison: a length of 90 passes, 91 is refused.
    if (pf::longitud(quien) > MAX_RESPONSABLE) return MENSAJE_RESPONSABLE_LARGO;
    if (pf::longitud(pf::recortar(comentario)) > MAX_COMENTARIO) return MENSAJE_COMENTARIO_LARGO;
    return std::nullopt;
}

ResultadoAsignacion guardar_asignacion_y_estado(std::int64_t empresa_id, std::int64_t oportunidad_id,
                                                const std::string& responsable, const std::string& estado,
                                                const std::string& comentario,
                                                const std::optional<std::string>& fecha_proxima_gestion,
                                                const std::optional<std::filesystem::path>& db_path) {
    ResultadoAsignacion r;
    r.responsable = pf::recortar(responsable);
    const std::string nota = pf::recortar(comentario);
    // Normalised before any comparison, so " hecho " matches "HECHO" in the list and in the
    // literal tests below.
    r.estado = pf::mayusculas(pf::recortar(estado));
    std::optional<std::string> fecha = o_nada(pf::recortar(fecha_proxima_gestion.value_or("")));

    if (r.responsable.empty()) throw pf::ErrorValor("Selecciona el responsable que atenderá la oportunidad.");
    if (pf::mayusculas(r.responsable) == eg::SIN_VENDEDOR) throw pf::ErrorValor(MENSAJE_SIN_VENDEDOR);
    if (pf::longitud(r.responsable) > MAX_RESPONSABLE) throw pf::ErrorValor(MENSAJE_RESPONSABLE_LARGO);
    if (std::find(ESTADOS_ASIGNABLES.begin(), ESTADOS_ASIGNABLES.end(), r.estado) == ESTADOS_ASIGNABLES.end())
        throw pf::ErrorValor("Selecciona un estado válido para la gestión.");
    if (pf::longitud(nota) > MAX_COMENTARIO) throw pf::ErrorValor(MENSAJE_COMENTARIO_LARGO);
    // Tested on the trimmed date, so a date of only spaces counts as none and POSPUESTO is
    // refused.
    if (r.estado == "POSPUESTO" && !fecha) throw pf::ErrorValor("POSPUESTO requiere una próxima fecha de gestión.");
    if (r.estado != "POSPUESTO") fecha.reset();
    r.fecha_proxima_gestion = fecha;

    SQLite::Database con = eg::conectar(db_path, false);
    eg::validar_esquema(con);
    if (!lr::tabla_existe(con, "equipo_asignaciones"))
        throw pf::ErrorEjecucion("Falta la tabla gerencial de asignaciones.");

    // Immediate mode takes the write lock before the key and the case are read, so no other
    // connection can change the chain of events between the decision and the writes that rest on
    // it.
    sc::Transaccion tx(con, sc::Transaccion::Modo::inmediata);
    const std::string clave = clave_estable(con, empresa_id, oportunidad_id);
    cg::rechazar_si_no_gestionable(con, oportunidad_id);
    // What the save is, asked before anything is written: a word on DORVA's
    // closure writes no assignment and changes no owner; a take-up after it,
    // or a change of owner, writes the assignment first.
    const ciclo_casos::Decision d = [&] {
        // The reader lives only inside the lambda and is gone before the first write; only the
        // Decision carries over.
        const ciclo_casos::LectorCasos casos(con, empresa_id, clave);
        return ciclo_casos::decidir_movimiento(con, casos, clave, r.estado, r.responsable);
    }();
    r.palabra_sobre_cierre = d.movimiento() == ciclo_casos::Movimiento::palabra_sobre_cierre;
    r.cambio_responsable = d.asigna();
    if (d.asigna()) eg::detalle::anotar_evento_asignacion(con, d, empresa_id, oportunidad_id, o_nada(nota));
    // The closure test comes first and wins over the others. A new owner with PENDIENTE gives
    // "ASIGNACION"; a new owner with EN_GESTION gives "GESTION", although an assignment event was
    // written too.
    r.tipo_movimiento = r.palabra_sobre_cierre                  ? vocabulario_casos::TIPO_PALABRA_SOBRE_CIERRE
                        : d.asigna() && r.estado == "PENDIENTE" ? "ASIGNACION"
                                                                : "GESTION";

    so::Gestion g;
    const auto valor = [](const std::optional<std::string>& s) { return s ? pf::Valor{*s} : pf::Valor{}; };
    g.comentario = valor(o_nada(nota));
    g.fecha_proxima_gestion = valor(fecha);
    g.usuario = pf::Valor{r.responsable};
    g.tipo_contacto = pf::Valor{r.tipo_movimiento};
    g.siguiente_paso = g.comentario;
    r.seguimiento_id = so::registrar_gestion(con, d, oportunidad_id, pf::Valor{r.estado}, g);
    // The assignment event and the movement become permanent together here; if the registry
    // throws, the event written before it is dropped as well.
    tx.confirmar();
    return r;
}

bool retirar_responsable(std::int64_t empresa_id, std::int64_t oportunidad_id, const std::string& nota,
                         const std::optional<std::filesystem::path>& db_path, std::optional<std::string>* retirado) {
    const std::string texto = pf::recortar(nota);
    SQLite::Database con = eg::conectar(db_path, false);
    eg::validar_esquema(con);
    sc::Transaccion tx(con, sc::Transaccion::Modo::inmediata);
    const std::string clave = clave_estable(con, empresa_id, oportunidad_id);
    // What the withdrawal ends, asked before it is written: the owner in
    // force, or nobody.
    const ciclo_casos::Decision d = [&] {
        const ciclo_casos::LectorCasos casos(con, empresa_id, clave);
        return ciclo_casos::decidir_retiro(con, casos, clave);
    }();
    // Filled before the event is written and confirmed, so the caller can rely on it only when the
    // call returns normally.
    if (retirado) *retirado = d.responsable_anterior();
    // The withdrawal looks at no owner and no client: a walk-in key without
    // one gets its RETIRAR too, and nothing else changes.
    eg::detalle::anotar_evento_asignacion(con, d, empresa_id, oportunidad_id,
                                          texto.empty() ? std::string(NOTA_RETIRO) : texto);
    tx.confirmar();
    return true;
}

}  // namespace core::servicios::oportunidades_unificadas

#pragma once
// The follow-up registry: one appended `seguimiento` row per action, followed
// across runs by `clave_oportunidad`. Every action is stored on, and its
// state mirrored onto, the newest opportunity of the key.
#include <SQLiteCpp/Database.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/ciclo_casos_decision.hpp"

namespace core::servicios::seguimiento_orbel {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "SEGUIMIENTO_ORBEL_V1";
// In alphabetical order, as the refusal lists them.
inline constexpr std::array<std::string_view, 6> ESTADOS_VALIDOS{"EN_GESTION", "HECHO",     "PENDIENTE",
                                                                 "PERDIDO",    "POSPUESTO", "SIN_FECHA_PROXIMA"};
// The user under which the system records its automatic actions; reserved for them.
inline constexpr const char* USUARIO_AUTOMATICO = "TORVANE (AUTOMÁTICO)";

// The commercial database file (the application folder's data/orbel_comercial.db).
std::filesystem::path obtener_ruta_bd();

// An existing commercial database, read-only or read-write, foreign keys on,
// 5 s busy timeout, no transaction open. ErrorArchivoNoEncontrado
// "No se encontró la base: " + path when the file is missing.
SQLite::Database conectar(bool solo_lectura = false);

// "YYYY-MM-DD" exactly (after trimming), or nothing for null/empty;
// ErrorValor "La fecha debe tener formato AAAA-MM-DD." otherwise.
std::optional<std::string> normalizar_fecha(const Valor& valor);
std::optional<std::string> normalizar_fecha(Fecha valor);
// Trimmed text, nothing for null or an empty result.
std::optional<std::string> normalizar_texto(const Valor& valor);

// The whole `oportunidades` row; ErrorValor "No existe la oportunidad <id>."
Registro obtener_oportunidad(SQLite::Database& con, std::int64_t oportunidad_id);
// The ids of every opportunity of the same key, newest first (run, then id).
std::vector<std::int64_t> obtener_ids_relacionados(SQLite::Database& con, std::int64_t oportunidad_id);

// Everything after the state, by name.
struct Gestion {
    Valor comentario;
    Valor fecha_proxima_gestion;
    Valor resultado_gestion;
    Valor importe_recuperado;
    Valor usuario;
    Valor tipo_contacto;
    Valor siguiente_paso;
    Valor origen = Valor{std::string("MANUAL")};
    Valor venta_id;
    Valor carga_id;
    Valor fecha_venta;
    Valor documento;
    Valor importe_venta;
};

// Records one action on the caller's connection under the savepoint
// "registrar_gestion_orbel" and returns its `seguimiento_id`: the movement
// `decision` decided (`ciclo_casos::decidir_movimiento` and the other decide
// functions), for the key of `oportunidad_id` and for `estado`. A person's
// decision writes a person's action under the user it was decided for, the
// program's decision an action of the automatic user and origin; a word on
// DORVA's closure is stored as such (`vocabulario_casos::TIPO_PALABRA_SOBRE_CIERRE`).
// A decision for another key, state, person or kind of movement (a
// withdrawal, nothing to write) is refused with ErrorEjecucion and nothing is
// written. Validation errors (ErrorValor) leave the database untouched; any
// failure after the savepoint rolls back to it. Commits nothing of the
// caller's transaction.
std::int64_t registrar_gestion(SQLite::Database& con, const ciclo_casos::Decision& decision,
                               std::int64_t oportunidad_id, const Valor& estado, const Gestion& gestion = {});

// What person `usuario`'s action to `estado` on opportunity `oportunidad_id`
// does to its case (`ciclo_casos::decidir_movimiento_de`), read on the
// caller's connection and transaction: the decision `registrar_gestion`
// takes. ErrorValor with the registry's words for an opportunity that does
// not exist, has no key or belongs to no run.
ciclo_casos::Decision decidir_gestion(SQLite::Database& con, std::int64_t oportunidad_id, const Valor& estado,
                                      const Valor& usuario);

// `registrar_gestion` for many actions on one connection, each with the same
// checks, savepoint and rows, its statements prepared once (again after a
// failed action).
class Registrador {
public:
    explicit Registrador(SQLite::Database& con);
    ~Registrador();
    Registrador(const Registrador&) = delete;
    Registrador& operator=(const Registrador&) = delete;
    std::int64_t registrar(const ciclo_casos::Decision& decision, std::int64_t oportunidad_id, const Valor& estado,
                           const Gestion& gestion = {});

private:
    struct Sentencias;
    SQLite::Database& con_;
    std::unique_ptr<Sentencias> s_;
};

// ---- Reads ----------------------------------------------------------------------

// Every `seguimiento` row of the key, newest action (highest id) first.
std::vector<Registro> consultar_historial(SQLite::Database& con, std::int64_t oportunidad_id);

struct EstadoActual {
    Valor estado;
    Valor fecha_proxima_gestion;
    Valor resultado_gestion;
    Valor fecha;
    Valor seguimiento_id;
};
// The state in force of the key's case at its company's newest run
// (`ciclo_casos`): the newest action of the episode in force, "PENDIENTE"
// for a new episode a closure and a later run opened, or the newest
// opportunity's own state ("PENDIENTE" when empty) when the key has no action.
EstadoActual consultar_estado(SQLite::Database& con, std::int64_t oportunidad_id);

// consultar_estado for many opportunities on one connection (the agenda asks
// it for every action of a run): the same answers and errors, its statements
// prepared once and each company's cases read once.
class LectorEstados {
public:
    explicit LectorEstados(SQLite::Database& con);
    ~LectorEstados();
    LectorEstados(const LectorEstados&) = delete;
    LectorEstados& operator=(const LectorEstados&) = delete;
    EstadoActual consultar(std::int64_t oportunidad_id);

private:
    struct Sentencias;
    std::unique_ptr<Sentencias> s_;
};

// Whether the opportunity belongs in the active agenda on the reference date
// (null: today).
bool debe_aparecer_en_agenda(SQLite::Database& con, std::int64_t oportunidad_id, const Valor& fecha_referencia = {});

// Console self-test on an in-memory copy of the commercial database: prints
// "OK - ..." per passed check; throws ErrorEjecucion with the first failure.
void ejecutar_prueba();

}  // namespace core::servicios::seguimiento_orbel

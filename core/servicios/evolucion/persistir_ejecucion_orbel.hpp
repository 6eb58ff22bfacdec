#pragma once
// Engine run persistence: turns a company's current sales history into one
// stored engine run (run row, one client row per prioritised client, one
// opportunity row per engine and client), written in one transaction guarded
// by checks before and after the write. The post-import analysis calls it
// after every committed load.
//
// The run goes in four steps:
//   A. cut, portfolio, restarts and the operational client base (one commit);
//   B. the engine chain in operating mode (flag and margin capture scoped,
//      grow memo cleared before and after);
//   C. historical clients dropped from copies of the prioritised tables;
//   D. one BEGIN IMMEDIATE transaction: schema guard, output checks, run row,
//      client rows, opportunity rows, post-write checks, commit. Any failure
//      rolls it back whole: no run row, nothing half written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/motores/priorizar/priorizar_consolidado.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/tabla_celdas.hpp"
#include "core/servicios/evolucion/estado_cartera.hpp"

namespace SQLite {
class Database;
}

namespace core::persistir_ejecucion_orbel {

using core::motores::priorizar_consolidado::ResultadoPriorizar;
using core::plataforma::Fecha;
using core::plataforma::FechaHora;
using core::plataforma::Tabla;

inline constexpr const char* VERSION_MOTORES = "RECUPERAR_V1 | CRECER_V1 | PROTEGER_V1 | ANTICIPAR_V1 | PRIORIZAR_V1";
inline constexpr const char* VERSION_MODULO = "PERSISTIR_EJECUCION_ORBEL_V1";

struct ResumenPersistencia {
    std::int64_t empresa_id = 1;
    std::int64_t ejecucion_id = 0;
    std::optional<std::int64_t> ejecucion_anterior_id;
    std::string fecha_corte;  // YYYY-MM-DD, as the engines report it
    std::int64_t clientes_analizados = 0;
    std::int64_t productos_analizados = 0;
    std::int64_t clientes_con_prioridad = 0;
    std::int64_t oportunidades_generadas = 0;
    std::int64_t historia_oportunidades_disponible = 0;
    nlohmann::ordered_json validacion_previa = nlohmann::ordered_json::object();
    nlohmann::ordered_json validacion_post = nlohmann::ordered_json::object();
    std::string version_priorizar;
    std::int64_t clientes_historicos_excluidos = 0;
    // The margin diagnostic captured while the engines ran; {} when the
    // margin run published nothing.
    nlohmann::ordered_json diagnostico_margen = nlohmann::ordered_json::object();
    // The purchase days the run's portfolio was classified from (not reported).
    std::shared_ptr<const core::servicios::estado_cartera_v1::detalle::EventosLeidos> eventos_compra;

    // The 14 keys in their documented order.
    nlohmann::ordered_json a_json() const;
};

// `fecha_corte`: any text that begins with YYYY-MM-DD; none means the
// company's latest real-sale date. Raises what its steps raise; a failed
// write leaves no row of the run.
ResumenPersistencia persistir_ejecucion_orbel(std::int64_t empresa_id = 1,
                                              std::optional<std::string> fecha_corte = std::nullopt);

// The stored run as a console report.
void mostrar_resultado(const ResumenPersistencia& resultado);

// ---- store access

// DB_PATH; creates nothing.
std::filesystem::path obtener_ruta_bd();
// The existing store through the analysis connection
// (`sqlite_context::abrir_analisis`: foreign keys on, 60 s busy timeout, this
// thread only), for the run's base and its guarded write alike. No file:
// ErrorArchivoNoEncontrado "No se encontró la base de datos: <ruta>".
SQLite::Database conectar();

// Rows of the company in `tabla` (all rows when it has no empresa_id column).
std::int64_t contar_catalogo_empresa(SQLite::Database& conexion, std::string_view tabla, std::int64_t empresa_id);
// The company's latest run id, or none.
std::optional<std::int64_t> obtener_ejecucion_anterior(SQLite::Database& conexion, std::int64_t empresa_id);

// Empties the grow memo of the company forms; never fails.
void _limpiar_cache_crecer_operativo() noexcept;

// ---- values as they are bound

// A value bound to a statement: NULL, integer, real or text.
using ValorSql = std::variant<std::monostate, std::int64_t, double, std::string>;
// A value read from a table cell or given by a caller.
using ValorCelda = std::variant<std::monostate, bool, std::int64_t, double, std::string, Fecha, FechaHora>;

// missing and NaN → NULL; bool → 1/0; date → "YYYY-MM-DD"; date-time →
// "YYYY-MM-DDTHH:MM:SS[.ffffff]"; integers, reals (infinities too) and texts
// unchanged.
ValorSql sqlite_valor(const ValorCelda& valor);
// Through sqlite_valor, then a real (texts parsed as decimal numbers, blanks
// around allowed, "3,5" refused) truncated toward zero; none when either
// step fails (infinities included).
std::optional<std::int64_t> entero_o_none(const ValorCelda& valor);
std::optional<double> numero_o_none(const ValorCelda& valor);
// The trimmed text form; none when missing or blank.
std::optional<std::string> texto_o_none(const ValorCelda& valor);

// The cell of `columna` in row `fila` (ErrorClave when the column is absent).
ValorCelda celda(const Tabla& tabla, const std::string& columna, std::size_t fila);

// ---- keys, history and rows

// "<client id>::<ENGINE>": the id as an integer (a number truncated, a text
// spelling an integer), the engine name trimmed and upper-cased. A missing id
// or a text that is not an integer: ErrorValor.
std::string construir_clave_oportunidad(const ValorCelda& cliente_id_orbel, const ValorCelda& motor);

// Key → id of its latest stored occurrence among the company's runs.
std::map<std::string, std::int64_t> obtener_historia_oportunidades(SQLite::Database& conexion, std::int64_t empresa_id);

// The first engine row of the client (numeric equality) and engine (exact
// text), or none.
std::optional<std::size_t> obtener_fila_motor(const Tabla& base, std::int64_t cliente_id_orbel, std::string_view motor);
// The row's value of `columna`; `defecto` when there is no row or no such column.
ValorCelda obtener_de_fila(const Tabla& tabla, std::optional<std::size_t> fila, const std::string& columna,
                           const ValorCelda& defecto = {});

const std::vector<std::string>& COLUMNAS_RESULTADO_CLIENTE();  // 56 names, insert order
const std::vector<std::string>& COLUMNAS_OPORTUNIDADES();      // 42 names, insert order

using Registros = std::vector<std::vector<ValorSql>>;

// One 56-value row per client row, in table order. The recovery context is
// read from the recuperar_* columns the engine rows carry.
Registros construir_registros_resultado_cliente(std::int64_t ejecucion_id, const Tabla& clientes, const Tabla& base);
// One 42-value row per engine row, in table order.
Registros construir_registros_oportunidades(std::int64_t ejecucion_id, const Tabla& base, const Tabla& clientes,
                                            const std::map<std::string, std::int64_t>& historia);

// ---- guards and checks

std::set<std::string> obtener_columnas(SQLite::Database& conexion, std::string_view tabla);
// Every non-null id of the whole table, as integers.
std::set<std::int64_t> obtener_ids_catalogo(SQLite::Database& conexion, std::string_view tabla,
                                            std::string_view columna_id);
// ErrorEjecucion "Persistencia no migrada correctamente. <tabla>: <faltantes> | ..."
// when a required column is missing.
void validar_esquema(SQLite::Database& conexion);
// One prepared INSERT executed per row, on the caller's transaction.
void insertar_multiples(SQLite::Database& conexion, std::string_view tabla, std::span<const std::string> columnas,
                        const Registros& registros);

struct ValidacionPost {
    std::int64_t resultado_cliente = 0;
    std::int64_t oportunidades = 0;
    std::int64_t prioridades_principales = 0;
    std::int64_t clientes_en_oportunidades = 0;
    std::int64_t claves_duplicadas = 0;
    nlohmann::ordered_json a_json() const;
};
// Counts what the run stored and compares it with what was meant to be
// stored; the first failing check raises ErrorEjecucion.
ValidacionPost validar_persistencia(SQLite::Database& conexion, std::int64_t ejecucion_id,
                                    std::int64_t esperados_clientes, std::int64_t esperadas_oportunidades);

struct ValidacionPrevia {
    std::int64_t clientes_finales = 0;
    std::int64_t oportunidades = 0;
    std::int64_t prioridades_principales = 0;
    bool clientes_fk_correctos = true;
    bool productos_fk_correctos = true;
    nlohmann::ordered_json a_json() const;
};
// The checks of the prioritised output before anything is written; the first
// failing check raises ErrorEjecucion.
ValidacionPrevia validar_salida_orbel(SQLite::Database& conexion, const ResultadoPriorizar& resultado);

namespace detalle {

// The engine step of a run: the prioritised result of the company at the cut.
// A step that can take the run's context (its lines read in the same pass of
// the history as the operational base) runs on it instead of reading the
// store again; `por_corte` stays for a store whose view is not the known one.
struct MotorPriorizar {
    using PorCorte =
        std::function<std::shared_ptr<const ResultadoPriorizar>(std::int64_t empresa_id, Fecha fecha_corte)>;
    using PorContexto =
        std::function<std::shared_ptr<const ResultadoPriorizar>(const core::motores::ContextoAnalisis&)>;

    MotorPriorizar() = default;
    template <class F>
    requires std::is_invocable_r_v<std::shared_ptr<const ResultadoPriorizar>, F&, std::int64_t, Fecha> MotorPriorizar(
        F f)
        : por_corte(std::move(f)) {}  // NOLINT: any step at a cut is an engine step

    PorCorte por_corte;
    PorContexto por_contexto;  // empty: the step reads its own context
};

// The consolidated prioritisation of the company at the cut (every engine).
MotorPriorizar motor_consolidado();

// Wall-clock seconds of each step of one run (benchmarks).
struct TiemposFases {
    double base_operativa = 0;  // cut, portfolio, restarts, operational base
    double motores = 0;         // the engine chain
    double historicos = 0;      // historical clients out
    double escritura = 0;       // checks, rows, commit
};

// The whole run with the engine step given (the public entry passes
// motor_consolidado()); `tiempos`, when given, receives each step's time.
ResumenPersistencia persistir_ejecucion_orbel(std::int64_t empresa_id, std::optional<std::string> fecha_corte,
                                              const MotorPriorizar& motor, TiemposFases* tiempos = nullptr);

// The client id as an integer, as the key reads it (ErrorValor otherwise).
std::int64_t entero_cliente(const ValorCelda& valor);

}  // namespace detalle

}  // namespace core::persistir_ejecucion_orbel

#pragma once
// Client-by-client comparison of the prioritised clients of two stored runs
// of one company: whether each client became a priority, stopped appearing,
// or (present in both) worsened, improved or stayed, with one sentence each.
//
//   auto r = ejecutar_comparacion_clientes(8, 7);   // current run 8 against run 7
//   r.comparacion;                                  // one row per client of either run
//
// The commercial priority level (`orden_prioridad`, smaller is more pressing)
// decides first; only at the same level does the score decide; the ranking is
// context and never decides. Only reads: the store is opened read-only.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::comparar_clientes_orbel {

using core::plataforma::Registro;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "COMPARAR_CLIENTES_ORBEL_V1";
inline constexpr double TOLERANCIA_SCORE = 0.01;

inline constexpr const char* NUEVA_PRIORIDAD = "NUEVA PRIORIDAD";
inline constexpr const char* EMPEORO = "EMPEORO";
inline constexpr const char* MEJORO = "MEJORO";
inline constexpr const char* CONTINUA_ESTABLE = "CONTINUA ESTABLE";
inline constexpr const char* YA_NO_APARECE = "YA NO APARECE COMO PRIORIDAD";

struct ValidacionComparacion {
    std::int64_t clientes_anterior = 0;
    std::int64_t clientes_actual = 0;
    std::int64_t union_clientes = 0;
    std::int64_t continuos = 0;
    std::int64_t nuevas_prioridades = 0;
    std::int64_t mejoraron = 0;
    std::int64_t empeoraron = 0;
    std::int64_t estables = 0;
    std::int64_t ya_no_aparecen = 0;
    std::int64_t duplicados_anterior = 0;
    std::int64_t duplicados_actual = 0;
    bool todas_clasificadas = true;
};

struct ResultadoComparacion {
    std::string version = VERSION_MODULO;
    Registro ejecucion_actual;
    Registro ejecucion_anterior;
    Tabla comparacion;
    Tabla resumen_estados;
    Tabla resumen_transiciones;
    ValidacionComparacion validacion;
};

// Compares the current run (the latest of the whole store when absent) with
// the previous one (the current run's `ejecucion_anterior_id` when absent).
// Errors (ErrorEjecucion): "No se encontró la ejecución solicitada.",
// "La ejecución actual no tiene una ejecución anterior.",
// "Las ejecuciones pertenecen a empresas diferentes.",
// "La ejecución anterior debe ser previa a la actual.". A missing store file
// is ErrorArchivoNoEncontrado.
ResultadoComparacion ejecutar_comparacion_clientes(std::optional<std::int64_t> ejecucion_actual_id = std::nullopt,
                                                   std::optional<std::int64_t> ejecucion_anterior_id = std::nullopt);

// The store opened read-only (never created): ErrorArchivoNoEncontrado
// "No existe base de datos: " + path when the file is missing.
SQLite::Database conectar();

// Every column of one `ejecuciones_orbel` row (the highest id of the whole
// table when absent).
Registro obtener_ejecucion(SQLite::Database& conexion, std::optional<std::int64_t> ejecucion_id = std::nullopt);
// (current, previous), checked as the errors above say.
std::pair<Registro, Registro> resolver_ejecuciones(SQLite::Database& conexion,
                                                   std::optional<std::int64_t> ejecucion_actual_id = std::nullopt,
                                                   std::optional<std::int64_t> ejecucion_anterior_id = std::nullopt);
// The 27 compared columns of one run's `resultado_cliente` rows.
Tabla cargar_clientes(SQLite::Database& conexion, std::int64_t ejecucion_id);

// A copy whose columns except `cliente_id_orbel` are named prefijo + "_" + name.
Tabla prefijar(const Tabla& tabla, const std::string& prefijo);
// A value as a number: numbers, numeric texts; nothing otherwise.
std::optional<double> numero(const Valor& valor);

// The comparison table (62 columns, ordered by client). A client repeated
// within one run: ErrorValor.
Tabla comparar_clientes(const Tabla& anteriores, const Tabla& actuales);
Tabla construir_resumen_estados(const Tabla& comparacion);
Tabla construir_resumen_transiciones(const Tabla& comparacion);
ValidacionComparacion construir_validacion(const Tabla& comparacion, const Tabla& anteriores, const Tabla& actuales);

// Console report of a comparison.
void mostrar_resultado(const ResultadoComparacion& resultado);

}  // namespace core::comparar_clientes_orbel

#pragma once
// What a real sale is, and the commercial classification of sale lines:
// lines billed at a symbolic amount against a real cost are marked as
// possible bonuses and stop counting as purchases; the user may confirm any
// line as a bonus or as a real sale.
//
// The operations that touch the store work on the caller's connection and
// commit nothing: they join the caller's open transaction, or run in one
// BEGIN IMMEDIATE transaction of their own when none is open (rolled back on
// any error).
#include <SQLiteCpp/Database.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace core::servicios::clasificacion_comercial_ventas_v1 {

inline constexpr std::string_view VERSION = "TORVANE_CLASIFICACION_COMERCIAL_VENTAS_V1";
inline constexpr double IMPORTE_SIMBOLICO_MAX = 1.0;
inline constexpr double RATIO_VENTA_COSTO_MAX = 0.01;
inline constexpr double COSTO_MINIMO = 1.0;

inline constexpr std::string_view CLASE_POSIBLE = "POSIBLE_BONIFICACION";
inline constexpr std::string_view CLASE_CONFIRMADA = "BONIFICACION_CONFIRMADA";
inline constexpr std::string_view CLASE_VENTA_REAL = "VENTA_REAL_CONFIRMADA";
inline constexpr std::array<std::string_view, 2> CLASES_NO_COMPRA{CLASE_POSIBLE, CLASE_CONFIRMADA};

inline constexpr std::string_view MOTIVO_AUTOMATICO =
    "Importe simbólico frente al costo; requiere confirmación solo si aporta valor.";

// The real-sale condition on the sale line named `alias` (letters, digits and
// underscores only; "v" when nothing is left). No leading AND, no enclosing
// parentheses: callers paste it after their own "AND ". The document state is
// trimmed before it is compared, so " ANULADA" is not a real sale either.
std::string clausula_venta_real(std::string_view alias = "v");

// That condition without its bonus-class test (whether a bonus class leaves
// the line out), for a reader that tells the bonus lines itself.
std::string clausula_venta_real_sin_bonificacion(std::string_view alias = "v");

// The document-state part of that condition: cancelled and annulled documents
// (state trimmed of blanks, tabs, line ends and no-break spaces, upper-cased)
// are left out; a null or empty state passes.
std::string clausula_documento_vigente(std::string_view alias = "v");

// True when the sale line exists and is a real sale.
bool es_venta_real_elegible(SQLite::Database& con, std::int64_t venta_id);

struct ReglaBonificacion {
    double importe_max = IMPORTE_SIMBOLICO_MAX;
    double ratio_max = RATIO_VENTA_COSTO_MAX;
    double costo_min = COSTO_MINIMO;
};

struct ResumenClasificacion {
    std::string version;
    std::int64_t candidatas = 0;
    std::int64_t insertadas = 0;
    std::int64_t existentes = 0;  // candidates that already had a row, confirmed or not
    ReglaBonificacion regla;
};

// Marks the company's symbolic-amount lines (of one load when `carga_id` is
// given) as possible bonuses. Rows confirmed by the user are never touched.
ResumenClasificacion clasificar_posibles_bonificaciones(SQLite::Database& con, std::int64_t empresa_id = 1,
                                                        std::optional<std::int64_t> carga_id = std::nullopt);

struct Confirmacion {
    std::int64_t venta_id = 0;
    std::string clasificacion;
};

// The user's confirmation of one line as a bonus or as a real sale.
// A missing line: ErrorValor "La venta indicada no existe." and nothing written.
Confirmacion confirmar(SQLite::Database& con, std::int64_t venta_id, bool es_bonificacion,
                       std::string_view usuario = "USUARIO");

struct ResumenClase {
    std::int64_t registros = 0;
    std::int64_t clientes = 0;
    double costo = 0.0;
};

// Classification rows of the company per class, classes in ascending order.
std::map<std::string, ResumenClase> resumen(SQLite::Database& con, std::int64_t empresa_id = 1);

// Local time to the second, "YYYY-MM-DDTHH:MM:SS".
std::string _ahora();

}  // namespace core::servicios::clasificacion_comercial_ventas_v1

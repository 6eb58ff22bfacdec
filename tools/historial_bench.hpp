#pragma once
// The application folder of a benchmark with a generated history in its store:
// a temporary folder (removed by `retirar`), or the folder named by an
// environment variable, kept between runs so the history is generated once.
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tools::historial_bench {

struct CarpetaBench {
    std::filesystem::path carpeta;
    bool conservar = false;
    std::int64_t lineas = 0;  // stored sales lines of company 1
    // Removes a temporary folder; a kept one stays.
    void retirar() const;
};

// Points the application folder at the benchmark's folder and, unless it
// already holds a history, creates the schema and writes the generated
// history of size `tamano` ("S", "L"): masters by their source code (clients
// with seller, segment and zone), one line per generated line (with its seller) but cancelled
// documents, invoices as "VENTA" and the rest as "AJUSTE", in one transaction.
CarpetaBench preparar(const char* variable_entorno, const char* prefijo, const char* tamano = "L");

// The history size named by an environment variable ("S" for a quick run), "L" when unset or empty.
const char* tamano(const char* variable_entorno);

inline constexpr const char* FAMILIAS[] = {"RECUPERAR", "ANTICIPAR", "VIZAZIZO", "CRECER"};
inline constexpr const char* ESTADOS_GESTION[] = {"EN_GESTION", "POSPUESTO", "HECHO", "SIN_FECHA_PROXIMA", "PERDIDO"};
inline constexpr const char* USUARIOS[] = {"ANA", "LUIS", "MARTA", "ORBEL (AUTOMÁTICO)"};

// Extra columns of an inserted row with their SQL values, e.g. {"usuario", "'ANA'"}.
using ColumnasFijas = std::vector<std::pair<std::string, std::string>>;

// What a synthetic engine run holds besides one opportunity per client (the
// client `i`, in client order, gets family `familia(i)`, detector
// `detector(i, familia)`, score `score(i)` and key "<client>::<family>").
struct OpcionesEjecucion {
    // A `resultado_cliente` row per client: none, the seven columns of the
    // agenda's ranking, or those and the SKU counts and combined action.
    enum class Resultado { ninguno, ranking, ranking_y_sku };
    Resultado resultado = Resultado::ninguno;
    std::function<std::string(std::int64_t)> familia;                       // FAMILIAS in turn when empty
    std::function<std::string(std::int64_t, const std::string&)> detector;  // "SENAL" when empty
    std::function<double(std::int64_t)> score;                              // 100 - i % 100 when empty
    ColumnasFijas columnas_oportunidad;
    // A follow-up row on every `cada`-th opportunity (none when 0), in state
    // `estado(i)`, with the given columns and, when `dias_antes_del_corte`,
    // dated i % 60 days before the cut (the latest sale of company 1).
    struct Seguimiento {
        int cada = 0;
        std::function<std::string(std::int64_t)> estado;
        ColumnasFijas columnas;
        bool dias_antes_del_corte = false;
    } seguimiento;
    // The assignment table migrated first, and an "ASIGNAR" event to
    // `asignar_a` on every `asignar_cada`-th opportunity (none when 0).
    bool migrar_asignaciones = false;
    std::string asignar_a;
    int asignar_cada = 0;
};

// The follow-up board's run: a main opportunity per client detected on
// 31/10/2026, with a description and a detector text of one of two kinds.
OpcionesEjecucion ejecucion_tablero();

// Writes one run of company 1 over every client in one transaction, unless
// the store holds one already; returns its opportunity ids in client order
// (empty when nothing was written).
std::vector<std::int64_t> escribir_ejecucion(const OpcionesEjecucion& opciones);

// Records `cuantos` managements through the follow-up registry's writer, in
// one transaction, over the given opportunities (the k-th on opportunity
// (7k) % n: state, user, comment, a next date on every fifth).
void escribir_gestiones(const std::vector<std::int64_t>& oportunidades, int cuantos);

// The seller of company 1 with the most sales lines.
std::string vendedor_principal();

// The reference pass of the benches: one GROUP BY client, product, month
// over company 1's sales; returns the number of groups.
std::int64_t contar_grupos_referencia(SQLite::Database& con);

}  // namespace tools::historial_bench

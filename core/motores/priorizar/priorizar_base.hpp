#pragma once
// PRIORIZAR, standard base: one row per engine and client with the same 22
// columns for every engine (then each engine's own context columns), built
// from the consolidated results of RECUPERAR, CRECER, VIZAZIZO and ANTICIPAR.
// Nothing is weighed or scored here: a client reported by several engines
// keeps one row per engine, each with that engine's economic reference.
//
//   auto r = ejecutar_priorizar_base(*ctx);   // memo "priorizar_base"
//   r->base, r->resumen_motores, r->solapamientos, r->multimotor, r->estadisticas
//
// The normalisers take the table of the engine result they read (`recuperar`
// of the RECUPERAR consolidation, `candidatos` of the CRECER confidence layer,
// `clientes` of the VIZAZIZO consolidation, `consolidado` of ANTICIPAR) and
// never modify it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/motores/comun/contexto_analisis.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"
#include "core/plataforma/valor.hpp"

namespace core::motores::priorizar_base {

using core::plataforma::Fecha;
using core::plataforma::Tabla;
using core::plataforma::Valor;

inline constexpr const char* VERSION_MODULO = "PRIORIZAR_BASE_ESTANDAR_V1";

// Engine names, in the engine order of the base (stacking, summaries).
inline constexpr const char* RECUPERAR = "RECUPERAR";
inline constexpr const char* CRECER = "CRECER";
inline constexpr const char* VIZAZIZO = "VIZAZIZO";
inline constexpr const char* ANTICIPAR = "ANTICIPAR";
const std::vector<std::string>& MOTORES();

// The 22 standard columns, in order.
const std::vector<std::string>& COLUMNAS_ESTANDAR();

// Rank of a confidence class when choosing the CRECER main candidate:
// "ALTA" 1, "MEDIA" 2, "BAJA" 3, "PRELIMINAR" 4, anything else (or missing) 99.
int ORDEN_CONFIANZA(const std::optional<std::string>& confianza);

// ---- Safe converters ------------------------------------------------------------
// Empty text for a missing value, otherwise its text trimmed at both ends.
std::string texto_seguro(const Valor& valor);
// Missing for a missing value or one that does not read as a number.
std::optional<double> numero_seguro(const Valor& valor);
// False for a missing value; a number is true when not zero, a text when not empty.
bool bool_seguro(const Valor& valor);

// The cell of column `columna` at row `i`, missing when the column is absent.
Valor celda(const Tabla& t, const std::string& columna, std::size_t i);

// ---- Standard base ----------------------------------------------------------------
// A copy of a stacked base with `cliente`, `vendedor`, `segmento` and `zona`
// completed for each client from its first row (in table order) that holds a
// non-blank value; blank rows of clients without any source become missing.
Tabla completar_contexto_cliente(const Tabla& base);

// A copy of a standard base whose blank `cliente` rows take the client's
// `razon_social` from the client master (`clientes`, keyed by
// `cliente_id_orbel`); rows of clients the master does not name stay as they are.
Tabla completar_nombres_maestro(const Tabla& base, const Tabla& clientes);

// The four normalised tables joined, completed, typed and ordered by client
// id, then engine name. No rows at all gives a table without columns.
Tabla construir_base_estandar(const Tabla& recuperar, const Tabla& crecer, const Tabla& proteger,
                              const Tabla& anticipar);

// Summaries of a standard base (an empty base gives tables without columns).
Tabla construir_resumen_motores(const Tabla& base);
Tabla construir_solapamientos(const Tabla& base);
Tabla construir_clientes_multimotor(const Tabla& base);

struct EstadisticasBase {
    std::int64_t filas_motor_cliente = 0;
    std::int64_t clientes_unicos = 0;
    std::int64_t clientes_un_motor = 0;
    std::int64_t clientes_dos_motores = 0;
    std::int64_t clientes_tres_motores = 0;
    std::int64_t clientes_cuatro_motores = 0;
    std::int64_t filas_con_valor = 0;
    std::int64_t filas_sin_valor = 0;
};
// Nothing for an empty base.
std::optional<EstadisticasBase> calcular_estadisticas(const Tabla& base);

// ---- Normalisers ---------------------------------------------------------------------
// Each returns one standard row per client of its engine (a table without
// columns when the input has no rows). A missing required column raises ErrorClave.

// RECUPERAR: the `recuperar` table of the consolidation (28 columns).
Tabla normalizar_recuperar(const Tabla& recuperar);

// CRECER: the `candidatos` table of the confidence layer (30 columns), one
// row per client from its main candidate.
Tabla normalizar_crecer(const Tabla& candidatos);
// Index (within `grupo`) of the main candidate of one client's candidate rows.
std::size_t seleccionar_crecer_principal(const Tabla& grupo);
// "PUNTUAL" (1 or less), "MODERADA" (2-3), "ALTA" (4-5), "MUY ALTA" (6 or more).
std::string nivel_expansion_crecer(std::int64_t cantidad);

// VIZAZIZO: the `clientes` table of the protect consolidation (29 columns).
Tabla normalizar_proteger(const Tabla& clientes);

// ANTICIPAR: the `consolidado` table of the consolidation (30 columns).
Tabla normalizar_anticipar(const Tabla& consolidado);
// The client confidence with a client signal, else the main SKU's (may be missing).
std::optional<std::string> confianza_anticipar_principal(const Tabla& t, std::size_t i);
// "" (missing), "HOY" (<= 0), "MUY PROXIMA" (<= 3), "PROXIMA" (<= 7), "PREPARAR".
std::string urgencia_anticipar(std::optional<double> dias);
// The SKU action when the nearest date comes from the SKU alone and it is not
// empty; else the client action when not empty; else the SKU action as stored.
std::optional<std::string> accion_anticipar(const Tabla& t, std::size_t i);

namespace detalle {
// Index of the first row of `grupo` after a stable sort by `rango` (one class
// rank per row), then `ranking_confianza_crecer` and `ranking_candidato`
// ascending where present, then `fuerza_soporte` descending when `con_fuerza`.
std::size_t primero_por_rango(const Tabla& grupo, std::vector<std::int64_t> rango, bool con_fuerza);
}  // namespace detalle

// ---- Run ------------------------------------------------------------------------------
// No engine reported any client at the cut: an outcome of the data.
class SinSenalesComerciales : public core::plataforma::Error {
public:
    explicit SinSenalesComerciales(Fecha fecha_corte)
        : core::plataforma::Error("Sin señales comerciales en el corte"), fecha_corte(fecha_corte) {}
    const char* tipo() const noexcept override { return "SinSenalesComerciales"; }
    Fecha fecha_corte;
};

struct ResultadoPriorizarBase {
    std::int64_t empresa_id = 1;
    std::string version = VERSION_MODULO;
    Fecha fecha_corte;  // the cut ANTICIPAR reports (the cut of every engine of the run)
    Tabla recuperar;    // the four normalised tables as the normalisers returned them
    Tabla crecer;
    Tabla proteger;
    Tabla anticipar;
    Tabla base;
    Tabla resumen_motores;
    Tabla solapamientos;
    Tabla multimotor;
    std::optional<EstadisticasBase> estadisticas;
};

// Runs the engines on the context at one cut, normalises and joins them
// (memo "priorizar_base"). RECUPERAR analyses the history up to the same cut
// as the other engines. Raises SinSenalesComerciales when no engine has rows;
// engine errors pass through.
std::shared_ptr<const ResultadoPriorizarBase> ejecutar_priorizar_base(const ContextoAnalisis& ctx);
std::shared_ptr<const ResultadoPriorizarBase> ejecutar_priorizar_base(std::int64_t empresa_id = 1,
                                                                      std::optional<Fecha> fecha_corte = std::nullopt);

// Console text of the summaries of a base (statistics, engines, overlaps,
// multi-engine clients) and of a result record.
std::string texto_resumenes(const Tabla& base, const Tabla& resumen_motores, const Tabla& solapamientos,
                            const Tabla& multimotor, const std::optional<EstadisticasBase>& estadisticas);
void mostrar_resultados(const ResultadoPriorizarBase& resultado);

}  // namespace core::motores::priorizar_base

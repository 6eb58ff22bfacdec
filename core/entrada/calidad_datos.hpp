#pragma once
// The source-quality diagnosis of a file (counted before anything is derived),
// with its record stored in the load's analysis detail.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include "core/entrada/calidad_datos_celdas.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/tabla_celdas.hpp"

namespace core::calidad_datos_v3 {

using core::plataforma::Celda;
using core::plataforma::TablaCeldas;

// ---- diagnosis --------------------------------------------------------------

inline constexpr std::string_view VERSION = "V3_CALIDAD_BASICA_20261108";
inline constexpr std::string_view FASE = "ORIGEN_ANTES_DERIVACIONES";
inline constexpr std::string_view DERIVACIONES =
    "Precio/costo unitario y total conservan sus fórmulas; la calidad de origen permanece separada.";
// The nine diagnosed fields, in record order.
const std::vector<std::string>& CAMPOS_DIAGNOSTICO();
// The five cost states, in record order.
const std::vector<std::string>& ESTADOS_COSTO();

struct CampoCalidad {
    std::int64_t filas_totales = 0, presentes = 0, convertibles = 0, vacios = 0, ceros = 0, negativos = 0,
                 positivos = 0, invalidos = 0;
    std::optional<std::string> columna_origen;
    bool mapeado = false;
    std::vector<std::int64_t> muestra_filas_invalidas;
    double cobertura_convertible_pct = 0.0;
};

// The one rule for reading a column, by the weight of the evidence. First
// the column's own cells, whatever type the reader gave them
// (detectar_convencion, detectar_orden), and for numbers their shape: with
// no proof, or with a few proofs (at most one in PROPORCION_CONTRARIAS of
// the proving and ambiguous cells) that break it, the shape decides. Where
// the cells prove both readings, the file's proofs decide by their
// majority: the few contrary number cells are read by their own proof, the
// ambiguous ones of their shape refused, and a few contrary dates refused as
// the errors of their lines; nothing the company did before weighs against
// them. A column that proves nothing follows, for numbers, the user's
// choice, then the file (its other number columns when those that prove a
// reading all prove the same one, else a ";" separator, which goes with the
// decimal comma), then the company; for dates, the choice, then the company.
// Without any, the default (decimal point, day first), said as an
// assumption. A few date proofs among many dates that read either way,
// against the order the company proved, are the errors of their lines.
inline constexpr std::int64_t PROPORCION_CONTRARIAS = 50;
// The ambiguous cells a shape needs ("1.706", "22.368", "2.500").
inline constexpr std::int64_t MINIMO_FORMA = 3;
Convenciones detectar_convenciones(const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas,
                                   const Antecedentes* antecedentes = nullptr);

// The names of the readings the store and the console use, and back.
std::string_view texto_lectura(ConvencionNumero c);
std::string_view texto_lectura(OrdenFecha o);
std::optional<ConvencionNumero> convencion_de_texto(std::string_view texto);
std::optional<OrdenFecha> orden_de_texto(std::string_view texto);

struct CalidadDatos {
    std::string version{VERSION};
    std::int64_t filas_totales = 0;
    std::string fase{FASE};
    std::vector<std::pair<std::string, CampoCalidad>> campos;
    bool costo_mapeado = false;
    // completed by finalizar_diagnostico
    bool finalizado = false;
    std::vector<std::pair<std::string, std::int64_t>> clasificacion_costo;
    std::optional<std::string> fecha_corte_archivo;
    std::string derivaciones_existentes;
    // Not part of the record: the state of each source row in the cost field
    // the summary reports (costo_total when mapped, else costo_unitario), one
    // character per row (see ESTADOS_FILA_COSTO); empty when neither is mapped.
    std::string estados_costo;
    // Not part of the record: how the file's columns were read.
    Convenciones convenciones;

    const CampoCalidad* campo(std::string_view clave) const;
};

// Row states of the reported cost field: empty, unreadable, zero, negative, positive.
inline constexpr char COSTO_FILA_VACIO = 'V', COSTO_FILA_INVALIDO = 'I', COSTO_FILA_CERO = '0',
                      COSTO_FILA_NEGATIVO = '-', COSTO_FILA_POSITIVO = '+';
// The table attribute holding CalidadDatos::estados_costo (a JSON text).
inline constexpr const char* ATRIBUTO_ESTADOS_COSTO = "estados_costo_origen";

nlohmann::ordered_json a_json(const CalidadDatos& c);

// The counts read each column by its convention (detected here when not given).
CalidadDatos diagnosticar_origen(const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas,
                                 const Convenciones* convenciones = nullptr);

// Appends `estado_costo_v3` to `normalizado`, completes `diagnostico` and
// attaches it to the table as the attribute "calidad_datos_v3". Line i of
// `normalizado` must come from line i of `origen`.
TablaCeldas& finalizar_diagnostico(TablaCeldas& normalizado, const TablaCeldas& origen,
                                   const core::mapeador::Propuestas& propuestas, CalidadDatos& diagnostico);

// Sets one key of the load's detail object (analisis_cargas.detalle_json),
// keeping the other keys and their order; inside the caller's transaction.
void actualizar_detalle(SQLite::Database& con, std::int64_t carga_id, const std::string& campo,
                        const nlohmann::ordered_json& valor);
// Stores the record under "calidad_datos"; a null record stores nothing.
void registrar_calidad(SQLite::Database& con, std::int64_t carga_id, std::int64_t empresa_id,
                       const nlohmann::ordered_json& calidad);
// The cost counts of the lines a load stored: `estados` holds one state
// (COSTO_FILA_*) per stored line. Keys as a field of the record
// (presentes, convertibles, ceros, vacios, negativos, invalidos) plus lineas.
nlohmann::ordered_json costos_de_carga(std::string_view estados);
// The key of the record under which the commit keeps costos_de_carga().
inline constexpr const char* CLAVE_COSTOS_CARGA = "costos_carga";

// One sentence about the cost quality of a stored record ("" for none): the
// counts of the load's stored lines when the record holds them, else those
// of the whole file.
std::string resumen_calidad(const nlohmann::ordered_json& calidad);

}  // namespace core::calidad_datos_v3

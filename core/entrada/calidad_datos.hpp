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

#include "core/entrada/convenciones.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/errores.hpp"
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

// The one rule for reading a column, by the weight of the evidence. A
// cell with one reading only is a proof ("261.96", "0.750"), whatever type
// the reader gave it (detectar_convencion, detectar_orden); for numbers the
// shape of the cells suggests thousands grouping (lectura_de_forma). A
// column is read without asking only where its evidence is one:
// - its own proofs agree and its shape does not stand against them: against
//   a shape, a few proofs of another form (at most one in
//   PROPORCION_CONTRARIAS of the proving and ambiguous cells) are slips, a
//   majority of proofs decides, anything between is split; a cell of the
//   shape's own form that no grouping writes refutes the shape;
// - or its proofs stand on both sides beyond slips, but those against one
//   reading are a handful (at most DESLICES, and one in PROPORCION_UNICA of
//   them), or every line holding one of its ambiguous cells proves its
//   system in its other cells: that reading, as a choice of it would read
//   the column (by lines: the ambiguous cells of the other system's lines by
//   the other reading). Proofs beyond that on the smaller side are asked,
//   however the majority falls; a reading that puts dates in months its
//   proofs do not show, or reads as thousands cells its contrary proofs
//   write as decimals, is neither read unasked nor suggested;
// - or its own cells say nothing against them (a shape, a few proofs of the
//   same reading, or nothing at all), and the file's other columns decided
//   by their proofs and the company's kept reading of the field say one
//   reading; a choice made for another column of the file speaks for it over
//   the company's reading, which the user set aside for this file; failing
//   those, the other columns the company's reading decided. A slip of its
//   own never outweighs the company's reading; a company's reading that
//   would read the column's cells as thousands groups the company or the
//   column does not write (its amounts from 1,000 bare) is a second voice;
// - or a few proofs in one column and a shape or a few proofs in another,
//   agreeing, with nothing else speaking;
// - or the user's choice, which reads only what nothing contradicts: every
//   cell of its column read either way, but those their lines refute (read
//   by the reading their line leaves) and those of a form none of the
//   proofs standing for it shares, read as its thousands only where their
//   lines show them so, told with their count, sum and lines, and left
//   unread elsewhere. A choice its column's proofs, or its lines' amounts,
//   contradict, or that would leave beyond a handful of such cells unread,
//   is refused (EleccionRechazada naming the column, the count, an example
//   and the reading they prove).
// Anything else waits for the user's choice (Motivo): where the evidence
// speaks for two readings (the column's shape or few proofs, the file, the
// company) the column waits with neither suggested, and so does one whose
// few proofs stand alone against many cells read either way; elsewhere its
// readings come in the order a shape (its own or another column's), the more
// proofs, a ";" separator or the default suggest. Nothing is read by a
// guess. The cells proving a reading other than the one that decided a
// column, whatever decided it, are read by their only reading and told with
// their lines; no cell is read as a thousands group that nothing shows
// (agrupadas_por), nor through its line where its own column shows no such
// grouping (ConvencionColumna::admite_por_linea); no cell is read as the
// thousands of a reading where none of the proofs standing for it writes its
// form (ConvencionColumna::forma_ajena: the column's own, the company's kept
// forms, the other column it follows, by line each system's), whether or
// not the column groups its amounts anywhere: a handful are refused and
// told, more make it wait (Motivo::otra_forma), whatever road reads the
// column but a choice of its own. A line is read whole on every road
// (core/entrada/lectura_lineas): the cells its amounts tie (quantity × unit
// price and the net sale, unit cost × quantity and the total cost, a cost
// and the net sale) are read by the combination of their readings the line
// admits; a cell whose road's reading its line refutes is read by its other
// reading, a handful told as slips, more make the column wait
// (Motivo::refutada); a cell of a form no proof shares that its line reads
// alone is no form to doubt. A column holding another system's lines reads
// its cells on them as those lines prove, whatever decided it.
inline constexpr std::int64_t PROPORCION_CONTRARIAS = 50;
// The refusal line of a choice: a choice its column's proofs contradict
// four to one (those for it at most one in five of the two sides) is
// refused.
inline constexpr std::int64_t PROPORCION_UNICA = 5;
// The refusal of choices their columns contradict: `campos` are the fields
// refused, so that the caller can weigh the file without them.
class EleccionRechazada : public core::plataforma::ErrorValor {
public:
    EleccionRechazada(const std::string& texto, std::vector<std::string> campos)
        : ErrorValor(texto), campos(std::move(campos)) {}
    std::vector<std::string> campos;
};
Convenciones detectar_convenciones(const TablaCeldas& origen, const core::mapeador::Propuestas& propuestas,
                                   const Antecedentes* antecedentes = nullptr);

// The tie `lazo` as its two sides, "cantidad × precio unitario y la venta
// neta", and what a line's amounts say of a reading of its cells they
// refute: "... de su línea diferirían en un factor de mil" ("de sus líneas"
// for several).
std::string lados(Lazo lazo);
std::string diferirian(bool una, Lazo lazo = Lazo::precio);

// Whether the user may choose `l` for the column: not where its proofs
// contradict it (those against it more than slips, and its own at most one
// in PROPORCION_UNICA of the two sides).
// `refutadas`: the cells its lines refute read by it, which stand against
// it as contrary proofs do.
bool lectura_admitida(const ConvencionColumna& k, Lectura l, std::int64_t refutadas = 0);
bool lectura_admitida(const LecturaColumna& k, Lectura l);
// The cells `l`, applied for `motivo`, would read as thousands groups of the
// form the column's contrary proofs, more than DESLICES, write decimals in
// ("22.368" beside "261.96" for the decimal comma): amounts a thousand times
// the rest. Such a reading is neither read unasked nor suggested.
std::int64_t miles_contra_decimales(const ConvencionColumna& k, Lectura l, Motivo motivo);

// The column as a choice of `l` reads it (`por_linea`: by its lines, the
// rest by `l`): every cell read either way by it, those of a form none of
// the proofs standing for it shares only as their lines show them
// (LadoCelda::otra_forma), those their line refutes by their other reading.
ConvencionColumna como_eleccion(const ConvencionColumna& k, Lectura l, bool por_linea);

// Why the column cannot be read by its lines (POR_LINEA), "" where it can:
// a number column whose every ambiguous cell sits on a line that proves its
// system in its other number cells, the rest read by the reading its lines
// are weighed against (ConvencionColumna::sistema: most of its proofs, or,
// without proofs, the file's). Read so, its cells of a form none of their
// system's proofs writes are read and told, as a choice's are.
std::string por_linea_rechazada(const std::string& campo, const LecturaColumna& k);
bool por_linea_admitida(const LecturaColumna& k);

// Whether a date column waits with its proofs split between both orders
// beyond a handful of slips each way, and cells read either way: two
// systems' dates, whose ambiguous ones either order misplaces.
bool dos_ordenes(const LecturaColumna& k);

// What the reading of a file leaves to its commit: the readings kept for the
// company's next loads (those its cells proved, and the choices its columns
// needed, as chosen), and the fields whose reading still waits for the
// user's choice (the commit refuses the file while any does).
LecturasCarga lecturas_de_carga(const Convenciones& c);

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

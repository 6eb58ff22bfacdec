#pragma once
// Normalisation of the mapped lines of a sales file: one column per target
// field plus the derived tax, texts trimmed, numbers and dates read strictly,
// document type and state defaulted, unit price and costs derived where the
// file lacks them. Missing values are missing cells (never 0, never "").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/entrada/convenciones.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/tabla_celdas.hpp"

namespace core::normalizador {

using core::mapeador::Propuestas;
using core::plataforma::Celda;
using core::plataforma::TablaCeldas;

// The 30 columns of the normalised table, in order.
extern const std::vector<std::string> COLUMNAS_NORMALIZADAS;
extern const std::vector<std::string> campos_texto;      // 20
extern const std::vector<std::string> campos_numericos;  // 8

// The user's choices: target field -> chosen column (nothing: no column).
using Ajustes = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Writes the choices into `propuestas` (campo_origen, confianza 100,
// confirmado_usuario true) and returns the same record.
Propuestas& aplicar_ajustes_usuario(Propuestas& propuestas, const Ajustes& ajustes = {});

// Trimmed text form of a cell, nothing when missing or blank. An integral
// real (a code read from a numeric cell, 1234.0) gives "1234", so a code has
// the same text whatever the cell type of the file.
std::optional<std::string> limpiar_texto(const Celda& valor);
std::optional<double> convertir_numero(const Celda& valor);
std::optional<std::string> convertir_fecha(const Celda& valor);

// The dates a sales line may carry ("YYYY-MM-DD", both ends included): from
// 1900-01-01 to the day after today (a file exported in another time zone).
// A date outside reads as unreadable: no sale happened before 1900 or after
// the day of the load.
struct RangoFechas {
    std::string desde;
    std::string hasta;
};
RangoFechas rango_fechas_admitidas();

// The attribute that lists, for `fecha` and each number field (`venta_neta`,
// `cantidad`, the costs, the other amounts, `tipo_cambio`), the lines whose
// value is written in the file but cannot be read (or lies outside the dates
// admitted, or beyond the plausible magnitude of a number), those among
// them a derivation filled (the unit price from the net sale and the
// quantity, the costs from each other), and those their column's reading
// refused, which the column's own notice tells:
// {"fecha": {"columna": <source column>, "ejemplo": <first such value, one
//            not refused where there is one, or null>,
//            "filas": [<source row numbers>]},
//  "precio_unitario": {..., "derivadas": [<source row numbers>],
//                      "rechazadas": [<source row numbers>],
//                      "refutadas": [<source row numbers>],
//                      "indecisas": [<source row numbers>]}}, "refutadas"
// being those of the refused whose line refutes them and cannot tell which
// of its cells is wrong, "indecisas" those whose line admits several
// readings of them; a field without a source column has no entry, one
// without derived or refused lines no "derivadas", "rechazadas",
// "refutadas" or "indecisas".
inline constexpr const char* ATRIBUTO_ILEGIBLES = "valores_ilegibles";
// How a derivation fills a field the file leaves missing, as a notice says
// it ("con el precio calculado como venta neta ÷ cantidad"); "" for a field
// none fills.
std::string_view derivacion(std::string_view campo);

// A column whose reading the user chooses before the commit, or may still
// change: one that waits for the choice (`espera`: the commit waits), or one
// that something other than its own cells decided (the file's other
// columns, the company's earlier loads, agreeing weak evidence, the user's
// choice) and that has cells another reading would read otherwise. The same
// record offers both, each reading with what it would store of the whole
// column (calidad_datos_v3::OpcionLectura): every reading of a waiting
// column, the suggested one first where the evidence leans to one; the
// other admitted readings of a decided one.
struct LecturaOfrecida {
    std::string campo;    // "venta_neta", "fecha"
    std::string columna;  // the file's column
    std::string titulo;   // "Venta Neta / Sin Impuestos (columna 'Importe')"
    bool espera = false;
    // It waits because its evidence speaks for two readings (Motivo::discorde).
    bool discorde = false;
    // It waits because its proofs stand on both sides beyond a few slips
    // (Motivo::dividida, forma_dividida).
    bool dividida = false;
    // It waits because beyond a handful of its cells are of a form none of
    // its proofs shares (Motivo::otra_forma).
    bool otra_forma = false;
    // ... where those cells differ only from the company's earlier loads:
    // the file itself proves no reading in the column nor two systems.
    bool otra_que_la_empresa = false;
    // It waits because beyond a handful of its cells, read as the rest, make
    // two of their line's tied amounts (quantity × unit price and the net
    // sale, ...) differ a factor near 1,000 (Motivo::refutada): the first
    // tie that did.
    bool refutada = false;
    calidad_datos_v3::Lazo lazo_refutado = calidad_datos_v3::Lazo::precio;
    // Its cells read either way, left unread until the choice.
    std::int64_t pendientes = 0;
    // A decided column: the reading applied, and whether the user chose it.
    std::optional<calidad_datos_v3::Lectura> aplicada;
    bool elegida = false;
    // An ambiguous cell of the column, with what each reading makes of it.
    calidad_datos_v3::Ejemplo ejemplo;
    std::vector<calidad_datos_v3::OpcionLectura> opciones;
};
// The decided columns whose other readings may be chosen, and the columns
// that wait for the choice, in the order of the file's notices.
std::vector<LecturaOfrecida> lecturas_ofrecidas(const calidad_datos_v3::Convenciones& lecturas);
std::vector<LecturaOfrecida> lecturas_por_elegir(const calidad_datos_v3::Convenciones& lecturas);

// Where a notice offers a reading: the validation screen (before the
// commit, by its buttons) or the console (by its --leer option).
enum class Oferta { ventana, consola };

// A button's text for a reading of the column, what it would store of the
// whole column: "Leer con coma decimal (sugerida): suma $27,026.50" for a
// waiting column, "Leer 'Costo' con punto decimal ('220,046' es 220046):
// suma …" for another reading of a decided one; "Leer con punto decimal: no
// se admite, 39 valores como '261.96' prueban …" where its column's proofs
// refuse it. Beneath it, the cells it reads by their only reading ("1 valor
// como '12.5' se lee con punto decimal, la única lectura que admite."; ""
// without any).
std::string texto_boton(const LecturaOfrecida& columna, const calidad_datos_v3::OpcionLectura& o);
std::string detalle_boton(const LecturaOfrecida& columna, const calidad_datos_v3::OpcionLectura& o);
// Where every admitted reading of a waiting column reads cells against its
// proofs (dates in months they do not show, amounts a thousand times the
// rest), the sentence that says so ("" elsewhere): each choice would store
// lines wrong, and the file may be left unloaded.
std::string ninguna_lectura_fiel(const LecturaOfrecida& columna);
// The console's refusal of a file whose columns wait for the choice, naming
// every such column and the --leer values that decide it, so that one
// re-run with them stores the file.
std::string rechazo_por_elegir(const std::vector<LecturaOfrecida>& columnas);

// When a notice is read: before the commit of a file that will be stored
// (what will be read and stored: "se leerá", "se guardará"), or where
// nothing will be stored of it (a refusal, an inspection: what would be).
enum class Tiempo { antes, condicional };

// What the user reads before the commit about how the file was read: one
// sentence per column whose reading is worth telling (`lecturas`, as
// normalizar_dataframe() read the file: what decided it or why it waits,
// with its counts and the first lines of the cells read against it), per
// field with values written but unreadable (ATRIBUTO_ILEGIBLES, with what
// becomes of their lines; those a column's own sentence tells are not told
// again), and for the lines without a date.
std::vector<std::string> avisos_lectura(const TablaCeldas& normalizado, const calidad_datos_v3::Convenciones& lecturas,
                                        Oferta donde = Oferta::ventana, Tiempo tiempo = Tiempo::antes);
// The cells written but unreadable that the notices tell (those of a column
// waiting for the choice are told by its own notice).
std::int64_t valores_ilegibles_de(const TablaCeldas& normalizado, const calidad_datos_v3::Convenciones& lecturas);

// The normalised table: COLUMNAS_NORMALIZADAS, then `estado_costo_v3`, one row
// per source row in the same order, and the attributes "calidad_datos_v3",
// ATRIBUTO_ILEGIBLES and (when a cost column is mapped)
// calidad_datos_v3::ATRIBUTO_ESTADOS_COSTO.
// `fecha` and the text fields hold text cells or missing; numeric fields hold
// real cells or missing (read them with real_o_nan()).
// `antecedentes` (the company's kept readings, the user's choices) weigh in
// where the file proves nothing; `lecturas` receives how each column was
// read (calidad_datos_v3::detectar_convenciones, with the lines its reading
// refused).
TablaCeldas normalizar_dataframe(const TablaCeldas& dataframe, const Propuestas& propuestas,
                                 const calidad_datos_v3::Antecedentes* antecedentes = nullptr,
                                 calidad_datos_v3::Convenciones* lecturas = nullptr);
// The same, consuming the source table: each source column is released (or
// taken over) as soon as its field is built, so the two tables never live
// whole side by side.
TablaCeldas normalizar_dataframe(TablaCeldas&& dataframe, const Propuestas& propuestas,
                                 const calidad_datos_v3::Antecedentes* antecedentes = nullptr,
                                 calidad_datos_v3::Convenciones* lecturas = nullptr);

// Console report of a normalised table.
void resumen_normalizacion(const TablaCeldas& dataframe);

}  // namespace core::normalizador

#pragma once
// Strict reading of numbers and dates from sales-file cells: the grammar the
// column proposal and the source-quality diagnosis both judge cells by.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/plataforma/tabla_celdas.hpp"

namespace core::calidad_datos_v3 {

using core::plataforma::Celda;
using core::plataforma::TablaCeldas;

// Money fields: the only ones whose values may carry one "$".
extern const std::set<std::string, std::less<>> MONETARIOS;

enum class Estado { VALIDO, VACIO, INVALIDO };
std::string_view texto(Estado e);

struct Numero {
    std::optional<double> numero;
    Estado estado;
};

// The largest magnitude a line's amount, quantity, cost or price may have:
// beyond it a value is a damaged cell (1e300, a code read as a number), and
// reads as invalid like a text that is no number.
inline constexpr double MAXIMO_PLAUSIBLE = 1e15;

// A finite number no larger than MAXIMO_PLAUSIBLE in magnitude.
bool numero_plausible(double x);

// The readings a column can be written by: one row each of LECTURAS, with
// the name it is kept under for the company and chosen by (`--leer`), the
// words a notice says it with and, for numbers, its marks. The rule, the
// notices, the store and the choices all name a reading through this table.
enum class Lectura : std::uint8_t { punto_decimal, coma_decimal, dia_primero, mes_primero };

struct FilaLectura {
    Lectura lectura;
    std::string_view nombre;    // "punto_decimal": as kept and as chosen
    std::string_view palabras;  // "punto decimal", "el mes primero": as a sentence says it
    std::string_view articulo;  // "el punto decimal", "el mes primero": as its subject or object
    std::string_view escribe;   // "los decimales con punto", "el mes antes del día": what the column writes
    std::string_view entera;    // numbers: "coma de miles y punto decimal"; dates: ""
    char decimal;               // numbers: the decimal mark ('\0' for dates)
    char miles;                 // numbers: the thousands mark
    Lectura otra;               // the other reading of the same kind
};

inline constexpr FilaLectura LECTURAS[] = {
    {Lectura::punto_decimal, "punto_decimal", "punto decimal", "el punto decimal", "los decimales con punto",
     "coma de miles y punto decimal", '.', ',', Lectura::coma_decimal},
    {Lectura::coma_decimal, "coma_decimal", "coma decimal", "la coma decimal", "los decimales con coma",
     "punto de miles y coma decimal", ',', '.', Lectura::punto_decimal},
    {Lectura::dia_primero, "dia_primero", "el día primero", "el día primero", "el día antes del mes", "", '\0', '\0',
     Lectura::mes_primero},
    {Lectura::mes_primero, "mes_primero", "el mes primero", "el mes primero", "el mes antes del día", "", '\0', '\0',
     Lectura::dia_primero},
};

constexpr const FilaLectura& fila(Lectura l) { return LECTURAS[static_cast<std::size_t>(l)]; }
constexpr bool es_fecha(Lectura l) { return l == Lectura::dia_primero || l == Lectura::mes_primero; }
// The reading of that name ("mes_primero"); nothing for any other text.
std::optional<Lectura> lectura_de(std::string_view nombre);

// Readings by field ("venta_neta", "fecha", ...): the user's choices for a
// file, the company's kept readings.
using LecturasCampo = std::map<std::string, Lectura, std::less<>>;

// How a column writes its decimals: by one of the two number readings
// (`punto_decimal` is the strict grammar, "1,234.50"; `coma_decimal` swaps
// the two marks, "1.234,50", "261,96"), or `contradictoria`, a column whose
// cells prove both: each cell is read by the only reading it has, and a
// cell both readings fit ("22,368", "1.000") is refused. A thousands group
// never follows a whole part of zeros: "0.750" and "0,750" have one reading
// only, the decimal one.
enum class ConvencionNumero { punto_decimal, coma_decimal, contradictoria };
ConvencionNumero convencion_de(Lectura l);              // a number reading
std::optional<Lectura> lectura_de(ConvencionNumero c);  // nothing for contradictoria
// The other of the two number readings (of punto_decimal or coma_decimal).
ConvencionNumero otra_convencion(ConvencionNumero c);

Numero interpretar_numero(const Celda& valor, bool moneda = false,
                          ConvencionNumero convencion = ConvencionNumero::punto_decimal);
inline Numero interpretar_numero(std::string_view texto, bool moneda = false,
                                 ConvencionNumero convencion = ConvencionNumero::punto_decimal) {
    return interpretar_numero(Celda::de_texto(texto), moneda, convencion);
}

// What one cell says of its column's convention: nothing (no text, or a text
// both readings give the same number: "150"), a proof of one convention
// ("261.96", "1,234,567", "0.750" / "261,96", "1.234.567", "0,750"), or an
// ambiguous text whose two readings differ ("22,368": 22368 or 22.368).
// Texts no reading fits say nothing either.
enum class PruebaNumero { ninguna, punto_decimal, coma_decimal, ambigua };
PruebaNumero probar_numero(const Celda& valor, bool moneda);

// What decided a column's reading, or why it waits for the user's choice.
// The rule (calidad_datos::detectar_convenciones) records it; the notices
// and the choices say it. A column is read without asking only where its
// evidence is one: its own proofs; or, proving nothing, the file's other
// columns; or a few proofs of its own and the shape of another column (or
// the reverse) agreeing; or the company's kept reading; or the user's
// choice. A shape alone, a ";" separator or the default only order the
// readings a waiting column offers.
enum class Motivo : std::uint8_t {
    nada,      // no cell reads two ways: nothing to decide
    propias,   // its own proofs (beside a shape that agrees, or a few slips against it)
    mezcla,    // it proves both readings and no cell reads either way: each cell by its only reading
    archivo,   // the file's other columns: their proofs, a choice, a decided reading
    acuerdo,   // a few proofs and a shape, in different columns of the file, agreeing
    empresa,   // the company's kept reading
    eleccion,  // the user's choice
    // The column waits for the user's choice:
    dividida,        // its cells prove both readings beyond a few slips
    forma_dividida,  // its shape, against proofs between a few and a majority
    escasa,          // many cells read either way resting on a few proofs, nothing else speaking
    sin_pruebas,     // cells read either way and nothing proving a reading
};
constexpr bool espera(Motivo m) { return m >= Motivo::dividida; }

// Why a waiting column offers first the reading it suggests: its proofs
// (the more of them, or the only ones), its shape (thousands grouping), the
// weak evidence of the file's other columns, a ";" separator (which goes
// with the decimal comma), or the default (decimal point, day first).
enum class Sugerencia : std::uint8_t { pruebas, forma, archivo, separador, omision };

// The evidence another column of the file gave for this one: its proofs,
// its shape, the user's choice for it, or the company's kept reading it was
// read by.
enum class Fuente : std::uint8_t { pruebas, forma, eleccion, empresa };

// What one reading would store of a column that waits for the choice: the
// cells it reads and their sum (numbers) or their period (dates), and the
// cells proving the other reading, which it reads by their only reading.
// A reading that most of the column's proofs contradict is not admitted:
// `contrarias` are then the cells against it.
struct OpcionLectura {
    Lectura lectura = Lectura::punto_decimal;
    bool admitida = true;
    std::int64_t leidas = 0, contrarias = 0;
    std::string ejemplo_contrario;
    double suma = 0;
    std::string desde, hasta;
};

// Lines kept for a notice: the first ones only.
inline constexpr std::size_t FILAS_AVISO = 10;

// One column and how it is read, numbers and dates alike: what its cells
// prove, counted by reading (detectar_convencion, detectar_orden), what the
// weighing of the file decided and why (calidad_datos::detectar_convenciones),
// and the lines of the cells read against it (filled as the column is read).
// The same record carries the column from the weighing to the reading of its
// cells, the notice and the choice.
struct LecturaColumna {
    std::string columna;  // the file's column
    // Cells with one reading only, by that reading, and the first of each.
    std::array<std::int64_t, std::size(LECTURAS)> pruebas{};
    std::array<std::string, std::size(LECTURAS)> ejemplos;
    std::int64_t ambiguas = 0;  // cells both readings of the kind read, differently
    std::string ejemplo_ambiguo;

    // Set by the weighing of the file.
    Motivo motivo = Motivo::nada;
    // The reading applied (nothing: the column waits for the choice, or
    // reads each cell by its only reading).
    std::optional<Lectura> lectura;
    // A waiting column's reading offered first, and why.
    std::optional<Lectura> sugerida;
    Sugerencia sugerencia = Sugerencia::omision;
    // The file's column whose evidence decided (Motivo::archivo, acuerdo) or
    // suggested this one's reading, that evidence and an example of it.
    std::string columna_fuente, ejemplo_fuente;
    Fuente fuente = Fuente::pruebas;
    // Waiting: what each reading would store, the suggested one first.
    std::vector<OpcionLectura> opciones;
    // Read by a choice the column needed (without any it would wait, or be
    // read by something other than its own cells): the choice is kept for
    // the company.
    bool eleccion_necesaria = false;
    // Cells proving the reading the column is not read by: read by their only
    // reading, or refused as the errors of their lines (`contrarias_rechazadas`:
    // dates against the column's own proofs or the company's order).
    std::int64_t contrarias = 0;
    std::string ejemplo_contrario;
    bool contrarias_rechazadas = false;
    // Source lines (TablaCeldas::fila_origen) of the first contrary cells and
    // of the first cells refused for their shape or their column's mixture.
    std::vector<std::int64_t> filas_contrarias, filas_rechazadas;

    std::int64_t pruebas_de(Lectura l) const { return pruebas[static_cast<std::size_t>(l)]; }
    const std::string& ejemplo_de(Lectura l) const { return ejemplos[static_cast<std::size_t>(l)]; }
    std::int64_t total() const;  // proving and ambiguous cells
    bool espera() const { return calidad_datos_v3::espera(motivo); }
};

// One number column: the record above (punto_decimal, coma_decimal), its
// cells' shape and the convention its cells are read by.
struct ConvencionColumna : LecturaColumna {
    ConvencionNumero convencion = ConvencionNumero::punto_decimal;
    // The shape of the cells: ambiguous cells by their mark ("1.706",
    // "1,706"), proofs that group thousands with a mark ("1,234.50",
    // "1.234.567") or write decimals after it ("261.96", "12,5"), and whole
    // amounts written without any mark, under 1,000 and from 1,000 up.
    std::int64_t ambiguas_punto = 0, ambiguas_coma = 0;
    std::string ejemplo_ambiguo_punto, ejemplo_ambiguo_coma;
    std::int64_t agrupan_punto = 0, agrupan_coma = 0, decimales_punto = 0, decimales_coma = 0;
    std::int64_t sin_marca_menores = 0, sin_marca_mayores = 0;
    // Proofs of the shape's own form that no thousands grouping writes: a
    // mark followed by exactly three digits after a whole part that cannot
    // head a group ("0.250", "1234.500"). Each refutes a shape of that mark.
    std::int64_t refutan_punto = 0, refutan_coma = 0;
    std::string ejemplo_refuta_punto, ejemplo_refuta_coma;
    // The reading the column's shape suggested and the file's other columns
    // outweighed (nothing: none was).
    std::optional<Lectura> forma_desoida;
    // Ambiguous cells of the contrary cells' shape: read by the column's
    // reading they would be 1,000 times (or a thousandth of) what the rest of
    // the column says, so they are refused. `rechaza` is their mark ('\0':
    // none is refused).
    char rechaza = '\0';
    std::int64_t rechazadas = 0;
    std::string ejemplo_rechazado;
};
// `columna` as read by its file's reader: a CSV reader tells, for a column
// it kept numeric, the real literals that wrote a decimal point ("261.96"),
// each a proof of the point as much as a text cell would be.
ConvencionColumna detectar_convencion(const core::plataforma::ColumnaCeldas& columna, bool moneda);
// The ambiguous cells a shape needs ("1.706", "22.368", "2.500").
inline constexpr std::int64_t MINIMO_FORMA = 3;
// The reading the shape of a column's cells suggests: thousands grouping
// with the one mark at least three of its ambiguous cells carry (none the
// other), beside whole amounts written without a mark, all under 1,000 —
// unless a cell of that form no grouping writes refutes it.
std::optional<Lectura> lectura_de_forma(const ConvencionColumna& k);

// How one cell of a column whose reading is decided was read: by that
// reading, by the only reading it has against the column's (contraria), or
// not at all for its shape (rechazada).
enum class LadoCelda { propia, contraria, rechazada };
// A cell of the column `k`: a cell with one reading only is read by it, an
// ambiguous one ("1.706") by the column's reading unless its mark is the one
// the column refuses, or the column reads each cell by its only reading
// (it proves both, or waits for the user's choice).
Numero leer_numero(const Celda& valor, bool moneda, const ConvencionColumna& k, LadoCelda* lado = nullptr);

// The order in which a numeric date whose day and month are both 12 or less
// ("05/03/2024") is read: day first (the default), month first, or not at
// all (a column whose cells prove both orders). A date only one order makes
// valid ("13/06/2016", "06/13/2016") is read that way in every case.
// The two strict orders read the ambiguous dates in their order and refuse a
// date only the other order makes valid (a slip among a column of proofs, or
// a date against the user's choice).
enum class OrdenFecha { dia_primero, mes_primero, sin_ambiguas, solo_dia_primero, solo_mes_primero };
// The order of a date reading, its strict order, and the reading an order
// reads its ambiguous dates by (nothing for sin_ambiguas).
OrdenFecha orden_de(Lectura l);
OrdenFecha orden_estricto(Lectura l);
std::optional<Lectura> lectura_de(OrdenFecha o);

// "YYYY-MM-DD" or nothing. ISO-looking text is read strictly as ISO 8601;
// other text is read day first ("05/03/2024" is 5 March) unless `orden`
// says otherwise; date cells stand for themselves; numbers and booleans are
// no dates.
std::optional<std::string> interpretar_fecha(const Celda& valor, OrdenFecha orden = OrdenFecha::dia_primero);
std::optional<core::plataforma::Fecha> interpretar_fecha_dia(const Celda& valor,
                                                             OrdenFecha orden = OrdenFecha::dia_primero);
inline std::optional<std::string> interpretar_fecha(std::string_view texto,
                                                    OrdenFecha orden = OrdenFecha::dia_primero) {
    return interpretar_fecha(Celda::de_texto(texto), orden);
}

// What one cell says of its column's date order: nothing (ISO text, a date
// cell, a named month, day equal to month), a proof of day first ("13/06/2016")
// or of month first ("06/13/2016"), or an ambiguous date ("06/12/2016").
enum class PruebaFecha { ninguna, dia_primero, mes_primero, ambigua };
PruebaFecha probar_fecha(const Celda& valor);

// One date column: the record above (dia_primero, mes_primero) and the
// order its dates are read by. Its contrary dates are read by their only
// order under the user's choice, refused as the errors of their lines
// otherwise.
struct OrdenColumna : LecturaColumna {
    OrdenFecha orden = OrdenFecha::dia_primero;
    // The company's order the column's own proofs outweighed.
    bool empresa_desoida = false;
};
OrdenColumna detectar_orden(const core::plataforma::ColumnaCeldas& columna);

// interpretar_fecha() over a column, remembering the answer for each
// distinct text (a history holds a few thousand dates over millions of lines).
class LectorFechas {
public:
    explicit LectorFechas(OrdenFecha orden = OrdenFecha::dia_primero) : orden_(orden) {}
    const std::optional<std::string>& leer(const Celda& valor);

private:
    OrdenFecha orden_;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::optional<std::string>, Hash, std::equal_to<>> memoria_;
    std::optional<std::string> ultimo_;
};

// How each mapped column of the file is read, by the weight of the evidence
// (see detectar_convenciones).
struct Convenciones {
    std::vector<std::pair<std::string, ConvencionColumna>> numeros;  // mapped number fields
    std::optional<OrdenColumna> fecha;                               // when `fecha` is mapped
    // The record of a mapped number field (the default reading for another).
    const ConvencionColumna& de(std::string_view campo) const;
    ConvencionColumna* numero(std::string_view campo);
    OrdenFecha orden_fecha() const { return fecha ? fecha->orden : OrdenFecha::dia_primero; }
};

// What the reading of a file leaves to its commit (calidad_datos::lecturas_de_carga).
struct LecturasCarga {
    LecturasCampo probadas;
    std::vector<std::string> por_elegir;
};

// What is known of a file's readings before its cells are read: the
// company's last proven reading of each field and the user's choices for
// this file.
struct Antecedentes {
    LecturasCampo empresa;
    LecturasCampo elecciones;
};

// A lenient date reading (date cells, numbers, usual date texts in any
// order) used only to judge whether a column looks like dates.
bool parece_fecha(const Celda& valor);

}  // namespace core::calidad_datos_v3

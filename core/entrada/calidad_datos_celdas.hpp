#pragma once
// Strict reading of numbers and dates from sales-file cells: the grammar the
// column proposal and the source-quality diagnosis both judge cells by.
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
    std::string_view escribe;   // "los decimales con punto", "el mes antes del día": what the column writes
    std::string_view entera;    // numbers: "coma de miles y punto decimal"; dates: ""
    char decimal;               // numbers: the decimal mark ('\0' for dates)
    char miles;                 // numbers: the thousands mark
    Lectura otra;               // the other reading of the same kind
};

inline constexpr FilaLectura LECTURAS[] = {
    {Lectura::punto_decimal, "punto_decimal", "punto decimal", "los decimales con punto",
     "coma de miles y punto decimal", '.', ',', Lectura::coma_decimal},
    {Lectura::coma_decimal, "coma_decimal", "coma decimal", "los decimales con coma", "punto de miles y coma decimal",
     ',', '.', Lectura::punto_decimal},
    {Lectura::dia_primero, "dia_primero", "el día primero", "el día antes del mes", "", '\0', '\0',
     Lectura::mes_primero},
    {Lectura::mes_primero, "mes_primero", "el mes primero", "el mes antes del día", "", '\0', '\0',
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

// Where a column's reading comes from: the user's choice for this file
// (always obeyed), its own cells, the shape of its cells (a separator
// followed by exactly three digits in every cell that has one, beside
// amounts under 1,000 written without one, is thousands grouping), the file
// (its other number columns, or its ";" separator), the company's last
// proven reading of the field, or nothing (the default, said with the cells
// it decides). calidad_datos::detectar_convenciones weighs them.
enum class FuenteLectura { columna, forma, archivo, separador, empresa, eleccion, supuesta };

// Why a column's reading is the user's to choose: its evidence is split
// (its cells prove both readings beyond a few slips, or its shape and the
// proofs against it stand between a few and a majority) or thin (many cells
// read either way resting on a few proofs, with nothing else in the file or
// the company's loads speaking). Its cells that read either way are read by
// neither until the choice.
enum class Duda : std::uint8_t { ninguna, ambas, forma, sola };

// What one reading would store of a column that needs the choice: the cells
// it reads, those it refuses (they prove the other reading), and their sum
// (numbers) or their period (dates).
struct OpcionLectura {
    Lectura lectura = Lectura::punto_decimal;
    std::int64_t leidas = 0, rechazadas = 0;
    double suma = 0;
    std::string desde, hasta;
};

// Lines kept for a notice: the first ones only.
inline constexpr std::size_t FILAS_AVISO = 10;

// One number column and how it is read: what its cells prove (counted by
// detectar_convencion), the reading the weighing of the file decided
// (calidad_datos::detectar_convenciones), and the lines the reading refused
// (filled as the column is read). The same record carries the column from
// the weighing to the reading of its cells, the notice and the choice.
struct ConvencionColumna {
    ConvencionNumero convencion = ConvencionNumero::punto_decimal;
    std::string columna;  // the file's column
    std::int64_t pruebas_punto = 0, pruebas_coma = 0, ambiguas = 0;
    // The first proof of each reading; one with decimals ("261,96") is
    // preferred to one with thousands only ("1.706.184").
    std::string ejemplo_punto, ejemplo_coma, ejemplo_ambiguo;
    // The shape of the cells: ambiguous cells by their mark ("1.706",
    // "1,706"), proofs that group thousands with a mark ("1,234.50",
    // "1.234.567") or write decimals after it ("261.96", "12,5"), and whole
    // amounts written without any mark, under 1,000 and from 1,000 up.
    std::int64_t ambiguas_punto = 0, ambiguas_coma = 0;
    std::string ejemplo_ambiguo_punto, ejemplo_ambiguo_coma;
    std::int64_t agrupan_punto = 0, agrupan_coma = 0, decimales_punto = 0, decimales_coma = 0;
    std::int64_t sin_marca_menores = 0, sin_marca_mayores = 0;
    // Set by the weighing of the file.
    FuenteLectura fuente = FuenteLectura::columna;
    // The column whose proof decided an unproven one (FuenteLectura::archivo),
    // or outweighed this column's shape, with that proof.
    std::string columna_fuente, ejemplo_fuente;
    // The reading the column's shape suggested and the proofs of the file's
    // other columns outweighed (nothing: none was).
    std::optional<ConvencionNumero> forma_desoida;
    // Where the column needs the user's choice (Duda::ninguna: it does not),
    // and what each reading would store (filled as the column is read).
    Duda duda = Duda::ninguna;
    std::vector<OpcionLectura> opciones;
    // Read by a choice the column needed (its evidence split or thin, or
    // nothing but the default or the company's loads speaking): the choice
    // is kept for the company.
    bool eleccion_necesaria = false;
    // Cells proving the reading the column is not read by (a few against the
    // rest of the column): each is read by the only reading it has, or, under
    // the user's choice (`contrarias_rechazadas`), refused as the error of
    // its line.
    std::int64_t contrarias = 0;
    std::string ejemplo_contrario;
    bool contrarias_rechazadas = false;
    // Ambiguous cells of the contrary cells' shape: read by the column's
    // reading they would be 1,000 times (or a thousandth of) what the rest of
    // the column says, so they are refused. `rechaza` is their mark ('\0':
    // none is refused).
    char rechaza = '\0';
    std::int64_t rechazadas = 0;
    std::string ejemplo_rechazado;
    // Source lines (TablaCeldas::fila_origen) of the first contrary and
    // refused cells, and how many there were, as the column was read.
    std::vector<std::int64_t> filas_contrarias, filas_rechazadas;
};
// `columna` as read by its file's reader: a CSV reader tells, for a column
// it kept numeric, the real literals that wrote a decimal point ("261.96"),
// each a proof of the point as much as a text cell would be.
ConvencionColumna detectar_convencion(const core::plataforma::ColumnaCeldas& columna, bool moneda);

// How one cell of a column whose reading is decided was read: by that
// reading, by the only reading it has against the column's (contraria; not
// at all under a choice), or not at all for its shape (rechazada).
enum class LadoCelda { propia, contraria, rechazada };
// A cell of the column `k`: a cell with one reading only is read by it (or
// refused, against the user's choice), an ambiguous one ("1.706") by the
// column's reading unless its mark is the one the column refuses, or the
// column proves both readings or waits for the user's choice.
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

// The order of one date column, proved by its cells: month first when some
// cell proves it and none proves day first, no order for ambiguous cells
// when both are proved, day first otherwise.
struct OrdenColumna {
    OrdenFecha orden = OrdenFecha::dia_primero;
    std::int64_t pruebas_dia = 0, pruebas_mes = 0, ambiguas = 0;
    std::string ejemplo_dia, ejemplo_mes, ejemplo_ambiguo;
    std::string columna;  // the file's column
    // As in ConvencionColumna; the contrary dates are refused, each the
    // error of its line.
    FuenteLectura fuente = FuenteLectura::columna;
    Duda duda = Duda::ninguna;
    std::vector<OpcionLectura> opciones;
    bool eleccion_necesaria = false;
    std::int64_t contrarias = 0;
    std::string ejemplo_contrario;
    // The company's order the column's own proofs outweighed.
    bool empresa_desoida = false;
    // The first lines of the dates the order refused (the contrary ones, or
    // the ambiguous ones of a column proving both orders or waiting for the
    // user's choice).
    std::vector<std::int64_t> filas_rechazadas;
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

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

// The number grammar, matched against a whole text.
inline constexpr std::string_view PATRON = R"(^[+-]?(?:[0-9]+|[0-9]{1,3}(?:,[0-9]{3})+)(?:\.[0-9]+)?$)";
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

// How a column writes its decimals. The grammar above is `punto_decimal`
// ("1,234.50"); `coma_decimal` swaps the two marks ("1.234,50", "261,96");
// `contradictoria` is a column whose cells prove both: each cell is read by
// the only reading it has, and a cell both readings fit ("22,368", "1.000")
// is refused.
enum class ConvencionNumero { punto_decimal, coma_decimal, contradictoria };

Numero interpretar_numero(const Celda& valor, bool moneda = false,
                          ConvencionNumero convencion = ConvencionNumero::punto_decimal);
inline Numero interpretar_numero(std::string_view texto, bool moneda = false,
                                 ConvencionNumero convencion = ConvencionNumero::punto_decimal) {
    return interpretar_numero(Celda::de_texto(texto), moneda, convencion);
}

// What one cell says of its column's convention: nothing (no text, or a text
// both readings give the same number: "150"), a proof of one convention
// ("261.96", "1,234,567" / "261,96", "1.234.567"), or an ambiguous text whose
// two readings differ ("22,368": 22368 or 22.368). Texts no reading fits say
// nothing either.
enum class PruebaNumero { ninguna, punto_decimal, coma_decimal, ambigua };
PruebaNumero probar_numero(const Celda& valor, bool moneda);

// Where a column's reading comes from, strongest first: its own cells, the
// shape of its cells (a separator followed by exactly three digits in every
// cell that has one, beside amounts under 1,000 written without one, is
// thousands grouping), the file (its other number columns, or its ";"
// separator), the company's last proven reading of the field, the user's
// choice for this file, or nothing (the default, said with the cells it
// decides).
enum class FuenteLectura { columna, forma, archivo, separador, empresa, eleccion, supuesta };
std::string_view texto(FuenteLectura f);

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
    // with that proof.
    std::string columna_fuente, ejemplo_fuente;
    // Cells proving the reading the column is not read by (a few against the
    // rest of the column): each is read by the only reading it has.
    std::int64_t contrarias = 0;
    std::string ejemplo_contrario;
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
// What a CSV reader saw in a column it kept numeric: every real literal with
// a point ("261.96") proves the decimal point as much as a text cell would.
struct PruebasLiterales {
    std::int64_t punto = 0;
    std::string ejemplo;
};
ConvencionColumna detectar_convencion(const core::plataforma::ColumnaCeldas& columna, bool moneda,
                                      const PruebasLiterales* literales = nullptr);

// How one cell of a column whose reading is decided was read: by that
// reading, by the only reading it has against the column's (contraria), or
// not at all for its shape (rechazada).
enum class LadoCelda { propia, contraria, rechazada };
// A cell of the column `k`: a cell with one reading only is read by it, an
// ambiguous one ("1.706") by the column's reading unless its mark is the one
// the column refuses, or the column proves both readings.
Numero leer_numero(const Celda& valor, bool moneda, const ConvencionColumna& k, LadoCelda* lado = nullptr);

// The order in which a numeric date whose day and month are both 12 or less
// ("05/03/2024") is read: day first (the default), month first, or not at
// all (a column whose cells prove both orders). A date only one order makes
// valid ("13/06/2016", "06/13/2016") is read that way in every case.
// The two strict orders read the ambiguous dates in their order and refuse a
// date only the other order makes valid (a slip among a column of proofs).
enum class OrdenFecha { dia_primero, mes_primero, sin_ambiguas, solo_dia_primero, solo_mes_primero };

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
    std::int64_t contrarias = 0;
    std::string ejemplo_contrario;
    // The user's choice or the company's order the column's own proofs
    // outweighed (FuenteLectura::columna: none).
    FuenteLectura desoida = FuenteLectura::columna;
    // The first lines of the dates the order refused (the contrary ones, or
    // the ambiguous ones of a column proving both orders).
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

// What is known of a file's readings before its cells are read, by field
// ("venta_neta", "fecha", ...): the company's last proven reading and the
// user's choice for this file, each a reading's name ("punto_decimal",
// "coma_decimal", "dia_primero", "mes_primero"; see texto_lectura).
struct Antecedentes {
    std::map<std::string, std::string, std::less<>> empresa;
    std::map<std::string, std::string, std::less<>> elecciones;
};

// A lenient date reading (date cells, numbers, usual date texts in any
// order) used only to judge whether a column looks like dates.
bool parece_fecha(const Celda& valor);

}  // namespace core::calidad_datos_v3

#pragma once
// Strict reading of numbers and dates from sales-file cells: the grammar the
// column proposal and the source-quality diagnosis both judge cells by. It
// reads one cell at a time; how a column, or a line, reads its cells is
// recorded and decided elsewhere (core/entrada/convenciones,
// core/entrada/lectura_lineas).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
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
// words a notice says it with and how it reads a cell: for numbers its two
// marks, for dates where the day and the month stand. The rule, the cells,
// the notices, the store and the choices all name a reading through this
// table and go over the readings of a kind in its order, so that another
// convention is one more row.
enum class Lectura : std::uint8_t { punto_decimal, coma_decimal, dia_primero, mes_primero };
// The kind of column a reading reads.
enum class Clase : std::uint8_t { numero, fecha };

struct FilaLectura {
    Lectura lectura;
    Clase clase;
    std::string_view nombre;    // "punto_decimal": as kept and as chosen
    std::string_view palabras;  // "punto decimal", "el mes primero": as a sentence says it
    std::string_view articulo;  // "el punto decimal", "el mes primero": as its subject or object
    std::string_view escribe;   // "los decimales con punto", "el mes antes del día": what the column writes
    std::string_view entera;    // numbers: "coma de miles y punto decimal"; dates: ""
    // Numbers: the decimal mark and the thousands mark, and their names
    // ("punto", "coma"); '\0' and "" for dates.
    char decimal;
    char miles;
    std::string_view nombre_decimal;
    std::string_view nombre_miles;
    // Dates: the places of the day and the month among the first two
    // numbers of a numeric date ("05/03/2024").
    std::uint8_t dia;
    std::uint8_t mes;
    // The column separator of the files that usually write this reading
    // (';' for the decimal comma), '\0' for none: it suggests the reading.
    char separador;
};

inline constexpr FilaLectura LECTURAS[] = {
    {Lectura::punto_decimal, Clase::numero, "punto_decimal", "punto decimal", "el punto decimal",
     "los decimales con punto", "coma de miles y punto decimal", '.', ',', "punto", "coma", 0, 0, '\0'},
    {Lectura::coma_decimal, Clase::numero, "coma_decimal", "coma decimal", "la coma decimal", "los decimales con coma",
     "punto de miles y coma decimal", ',', '.', "coma", "punto", 0, 0, ';'},
    {Lectura::dia_primero, Clase::fecha, "dia_primero", "el día primero", "el día primero", "el día antes del mes", "",
     '\0', '\0', "", "", 0, 1, '\0'},
    {Lectura::mes_primero, Clase::fecha, "mes_primero", "el mes primero", "el mes primero", "el mes antes del día", "",
     '\0', '\0', "", "", 1, 0, '\0'},
};
inline constexpr std::size_t CUANTAS_LECTURAS = std::size(LECTURAS);

constexpr std::size_t indice(Lectura l) { return static_cast<std::size_t>(l); }
constexpr const FilaLectura& fila(Lectura l) { return LECTURAS[indice(l)]; }
constexpr bool es_fecha(Lectura l) { return fila(l).clase == Clase::fecha; }
// The first reading of a kind: what a column of that kind is read by when
// nothing says otherwise (punto_decimal, the strict grammar; dia_primero).
constexpr Lectura primera(Clase c) {
    for (const FilaLectura& f : LECTURAS)
        if (f.clase == c) return f.lectura;
    return LECTURAS[0].lectura;
}
// `f(fila)` for each reading of kind `c`, in the table's order.
template <typename F>
constexpr void cada_lectura(Clase c, F&& f) {
    for (const FilaLectura& l : LECTURAS)
        if (l.clase == c) f(l);
}
// The reading of that name ("mes_primero"); nothing for any other text.
std::optional<Lectura> lectura_de(std::string_view nombre);

// The user's choices for a file: a reading by field ("venta_neta", "fecha",
// ...), and the number fields chosen to be read by their lines
// (`por_linea`, chosen as POR_LINEA): each ambiguous cell by the system its
// line proves in its other cells, the rest by the reading most of the
// column's proofs prove. A field holds one choice at most: elegir and
// elegir_por_linea replace the other; clear, erase and empty weigh both.
// A choice by line is for its file only, never kept for the company.
inline constexpr std::string_view POR_LINEA = "por_linea";
struct LecturasCampo : std::map<std::string, Lectura, std::less<>> {
    using Base = std::map<std::string, Lectura, std::less<>>;
    using Base::Base;
    std::set<std::string, std::less<>> por_linea;
    void elegir(const std::string& campo, Lectura l) {
        por_linea.erase(campo);
        (*this)[campo] = l;
    }
    void elegir_por_linea(const std::string& campo) {
        Base::erase(campo);
        por_linea.insert(campo);
    }
    bool empty() const { return Base::empty() && por_linea.empty(); }
    void clear() {
        Base::clear();
        por_linea.clear();
    }
    void erase(const std::string& campo) {
        Base::erase(campo);
        por_linea.erase(campo);
    }
};

// A reading kept for the company: what a load's cells proved, or what the
// user chose for it (`elegida`), whether its loads group thousands
// (`agrupa`): true where a load's column grouped them ("1.234,56", or a
// choice that read its groups), false where it wrote its amounts from 1,000
// without any mark ("2573,82"), nothing where no load showed either; and
// whether they write every amount with its decimals after the reading's
// mark (`decimales`): true where a load read by it wrote each of its cells so
// ("1.706,18", "706,18"), false where one wrote whole amounts ("150",
// "1.234.567", or "1.706" read as a thousands group by anything but a
// choice, whose thousands are its own), nothing where no load read by it
// showed either. Those forms are the company's proofs: a later
// file's cell of a form none of them shares ("1.248" beside "1.706,18") is
// no evidence of the kept reading (ConvencionColumna::forma_ajena).
struct LecturaGuardada {
    LecturaGuardada(Lectura l = Lectura::punto_decimal, bool e = false, std::optional<bool> a = std::nullopt,
                    std::optional<bool> d = std::nullopt)
        : lectura(l), elegida(e), agrupa(a), decimales(d) {}
    Lectura lectura;
    bool elegida;
    std::optional<bool> agrupa;
    std::optional<bool> decimales;
    bool operator==(const LecturaGuardada&) const = default;
};
using LecturasEmpresa = std::map<std::string, LecturaGuardada, std::less<>>;

// A number cell read by `lectura` (the strict grammar is punto_decimal,
// "1,234.50"; coma_decimal swaps the two marks, "1.234,50", "261,96") or,
// without one, by the only reading it has, a cell two readings fit with two
// numbers ("22,368") read by none. A thousands group never follows a whole
// part of zeros: "0.750" and "0,750" have one reading only, the decimal one.
Numero interpretar_numero(const Celda& valor, bool moneda = false,
                          std::optional<Lectura> lectura = Lectura::punto_decimal);
inline Numero interpretar_numero(std::string_view texto, bool moneda = false,
                                 std::optional<Lectura> lectura = Lectura::punto_decimal) {
    return interpretar_numero(Celda::de_texto(texto), moneda, lectura);
}

// "YYYY-MM-DD" or nothing. ISO-looking text is read strictly as ISO 8601;
// other text by `lectura` where its day and month could stand either way
// ("05/03/2024" is 5 March day first) and by the only order that makes it
// a date otherwise ("13/06/2016", "06/13/2016"); without a reading a date
// both orders make valid is read by none. Date cells stand for themselves;
// numbers and booleans are no dates.
std::optional<std::string> interpretar_fecha(const Celda& valor, std::optional<Lectura> lectura = Lectura::dia_primero);
std::optional<core::plataforma::Fecha> interpretar_fecha_dia(const Celda& valor,
                                                             std::optional<Lectura> lectura = Lectura::dia_primero);
inline std::optional<std::string> interpretar_fecha(std::string_view texto,
                                                    std::optional<Lectura> lectura = Lectura::dia_primero) {
    return interpretar_fecha(Celda::de_texto(texto), lectura);
}

// A cell kept as a notice's example, with what each reading of its kind
// makes of it, read once where the cell was weighed: a number in its
// shortest form ("22.368", "1706"), a date as "YYYY-MM-DD"; "" where the
// reading reads nothing.
struct Ejemplo {
    std::string texto;
    std::array<std::string, CUANTAS_LECTURAS> como{};
    const std::string& por(Lectura l) const { return como[indice(l)]; }
};

// Cells counted, with the first of them as the example.
struct Cuenta {
    std::int64_t n = 0;
    Ejemplo ejemplo;
};

// A number cell as a notice's example (its text when it is no text).
Ejemplo ejemplo_de_numero(const Celda& valor, bool moneda);

// What one cell says of its column's reading: nothing (no text, a text every
// reading of its kind reads the same, "150", or none reads), a proof of the
// only reading that reads it ("261.96", "13/06/2016"), or an ambiguous text
// two readings read differently ("22,368", "06/12/2016").
struct Prueba {
    enum class Tipo : std::uint8_t { ninguna, una, ambigua };
    Tipo tipo = Tipo::ninguna;
    Lectura lectura = Lectura::punto_decimal;  // una: the reading proved
};
Prueba probar_numero(const Celda& valor, bool moneda);
Prueba probar_fecha(const Celda& valor);

// What one number text says of its form, as a column's tally counts it
// (detectar_convencion): nothing (no number, or a text every reading reads
// alike that carries a mark), a whole amount written without any mark
// (`entero`), a proof of the only reading that reads it, or a text two
// readings read differently.
struct FormaNumero {
    enum class Tipo : std::uint8_t { nada, sin_marca, prueba, ambigua };
    Tipo tipo = Tipo::nada;
    double entero = 0;
    // A proof: the reading it proves; whether it groups thousands with that
    // reading's mark, writes decimals after its decimal mark, and is an
    // amount from 1,000 up written without grouping ("1706.5").
    Lectura lectura = Lectura::punto_decimal;
    bool agrupa = false, decimales = false, mayor_sin_miles = false;
    // By reading: an ambiguous text carries that reading's thousands mark
    // ("1.706" for coma_decimal); a proof is written in that reading's
    // thousands form after a whole part no grouping writes ("0.250",
    // "1234.500" for coma_decimal), which refutes that reading's shape.
    std::array<bool, CUANTAS_LECTURAS> de_miles{};
    // An ambiguous text whose three digits after its mark are zeros
    // ("2.000"): its other reading is a whole amount as well.
    bool redondo = false;
};
FormaNumero forma_de_numero(std::string_view texto, bool moneda);

// A date text under each date reading: what it says of its column, and the
// date each reading makes of it (one date for all where the text fixes its
// day and month, a named month, "2024/3/5", "20240305").
struct LecturasDeFecha {
    Prueba prueba;
    std::array<std::optional<core::plataforma::Fecha>, CUANTAS_LECTURAS> por{};
    // The date by `l`, or (nothing) by the only date the readings give.
    std::optional<core::plataforma::Fecha> fecha(std::optional<Lectura> l) const {
        if (l) return por[indice(*l)];
        if (prueba.tipo == Prueba::Tipo::ambigua) return std::nullopt;
        for (const auto& f : por)
            if (f) return f;
        return std::nullopt;
    }
    void todas(std::optional<core::plataforma::Fecha> f) {
        cada_lectura(Clase::fecha, [&](const FilaLectura& l) { por[indice(l.lectura)] = f; });
    }
};
// Strict ISO 8601 for ISO-looking text, the usual layouts otherwise.
LecturasDeFecha lecturas_de_fecha(std::string_view texto);
// A date text as a notice's example, with what each order makes of it.
Ejemplo ejemplo_de_fecha(std::string_view texto, const LecturasDeFecha& d);

// Lines kept for a notice: the first ones only.
inline constexpr std::size_t FILAS_AVISO = 10;
// "4, 17, …": the first lines of `n` cells, as a notice lists them, and the
// same as " (líneas 4, 17, …)" (" (línea 4)" for one; "" without any).
std::string lista_de_lineas(const std::vector<std::int64_t>& filas, std::int64_t n);
std::string en_lineas(const std::vector<std::int64_t>& filas, std::int64_t n);

// The reading that takes `l`'s thousands mark for its decimal one
// (coma_decimal for punto_decimal); `l` itself for a date.
Lectura lectura_de_su_marca(Lectura l);

// How one cell of a column was read: by the column's reading, by the only
// reading it has against the column's (contraria), by the reading that takes
// its mark for the decimal one where the column groups no thousands
// (sin_miles: "22,368" as 22.368 beside "1706.5"), by the other reading as
// the rest of its line (linea), or not at all for its shape, its form or the
// column's mixture (rechazada); `ambigua` is a cell two readings read
// differently, read by the column's (numbers only: a date read either way
// is `propia`).
// A cell its line reads (core/entrada/lectura_lineas) by the other reading
// than its road's (aritmetica), or leaves unread where its road's proposal
// is refuted and the line cannot tell which of its cells is wrong
// (refutada) or where it admits several readings of it (indecisa), and one
// a choice reads of a form no proof shares, as its line shows (otra_forma),
// are told apart too.
enum class LadoCelda {
    propia,
    contraria,
    sin_miles,
    rechazada,
    linea,
    ambigua,
    aritmetica,
    refutada,
    indecisa,
    otra_forma
};
// The numbers a number cell reads as by each number reading (nothing where
// that reading does not read it), and what it proves; `estado` is VACIO or
// INVALIDO for a cell that is no number whatever the reading (blank, a
// second "$", a boolean, a date), VALIDO elsewhere.
struct LecturasDeCelda {
    Prueba prueba;
    std::array<std::optional<double>, CUANTAS_LECTURAS> valor{};
    Estado estado = Estado::VALIDO;
    // The number by `l`, or (nothing) by the only number its readings give.
    std::optional<double> numero(std::optional<Lectura> l) const;
};
LecturasDeCelda lecturas_de_celda(const Celda& valor, bool moneda);

// interpretar_fecha() over a column, remembering the answer for each
// distinct text (a history holds a few thousand dates over millions of
// lines), with the side each cell was read on (LadoCelda).
class LectorFechas {
public:
    explicit LectorFechas(std::optional<Lectura> lectura = Lectura::dia_primero) : lectura_(lectura) {}
    const std::optional<std::string>& leer(const Celda& valor, LadoCelda* lado = nullptr);

private:
    struct Leida {
        std::optional<std::string> fecha;
        LadoCelda lado = LadoCelda::propia;
    };
    Leida leer_celda(const Celda& valor) const;
    std::optional<Lectura> lectura_;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Leida, Hash, std::equal_to<>> memoria_;
    Leida ultimo_;
};

// What the reading of a file leaves to its commit (calidad_datos::lecturas_de_carga).
struct LecturasCarga {
    LecturasEmpresa guardadas;
    std::vector<std::string> por_elegir;
};

// What is known of a file's readings before its cells are read: the
// company's kept reading of each field and the user's choices for this file.
struct Antecedentes {
    LecturasEmpresa empresa;
    LecturasCampo elecciones;
};

// A lenient date reading (date cells, numbers, usual date texts in any
// order) used only to judge whether a column looks like dates.
bool parece_fecha(const Celda& valor);

}  // namespace core::calidad_datos_v3
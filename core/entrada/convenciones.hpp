#pragma once
// The records of how a file's columns are read: what each column's cells
// prove (detectar_convencion, detectar_orden), what the weighing of the file
// decided for it and why (calidad_datos::detectar_convenciones), what the
// reading of its lines says of it (core/entrada/lectura_lineas), and what
// each reading would store. One record carries a column from the weighing
// to the reading of its cells, the notice and the choice.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/entrada/calidad_datos_celdas.hpp"
#include "core/plataforma/tabla_celdas.hpp"

namespace core::calidad_datos_v3 {

// A handful of cells typed the other way: a column whose proofs stand on
// both sides, beyond one in PROPORCION_CONTRARIAS, is still read by the
// reading the rest prove where those against it are at most DESLICES and
// one in PROPORCION_UNICA of its proofs (three day-first dates among
// eighteen month-first ones). More contrary proofs are a second system's
// lines, whose ambiguous cells look exactly like the first's: the column is
// asked, unless every line holding one of its ambiguous cells tells its
// system in its other cells (Convenciones::lineas).
inline constexpr std::int64_t DESLICES = 3;

// What decided a column's reading, or why it waits for the user's choice.
// The rule (calidad_datos::detectar_convenciones) records it; the notices
// and the choices say it. A column is read without asking only where its
// evidence is one: its own proofs; or, proving nothing, the file's other
// columns or the company's kept reading, with nothing against them; or a few
// proofs of its own and the shape of another column (or the reverse)
// agreeing; or the one reading its proofs admit; or the user's choice. A
// shape alone, a ";" separator or the default only order the readings a
// waiting column offers.
enum class Motivo : std::uint8_t {
    nada,      // no cell reads two ways: nothing to decide
    propias,   // its own proofs (beside a shape that agrees, or a few slips against it)
    mezcla,    // it proves several readings and no cell reads either way: each cell by its only reading
    archivo,   // the file's other columns: their proofs, a choice, a decided reading
    acuerdo,   // a few proofs and a shape, in different columns of the file, agreeing
    empresa,   // the company's kept reading
    eleccion,  // the user's choice
    unica,     // its proofs stand on both sides, those against one reading a handful (or its lines tell each cell)
    // The column waits for the user's choice:
    dividida,        // its cells prove several readings beyond a few slips
    forma_dividida,  // its shape, against proofs between a few and a majority
    escasa,          // many cells read either way resting on a few proofs, nothing else speaking
    sin_pruebas,     // cells read either way and nothing proving a reading
    discorde,        // its evidence speaks for two readings (its shape or few proofs, the file, the company)
    otra_forma,      // beyond a handful of cells of a form none of its proofs shares ("731.940" beside "1.706,18")
    refutada,        // beyond a handful of cells whose lines refute the reading that would read them
};
constexpr bool espera(Motivo m) { return m >= Motivo::dividida; }

// Why a waiting column offers first the reading it suggests: its proofs
// (the more of them), its shape (thousands grouping), the weak evidence of
// the file's other columns, a ";" separator (which goes with the decimal
// comma), or the default (decimal point, day first).
enum class Sugerencia : std::uint8_t { pruebas, forma, archivo, separador, omision };

// The evidence another column of the file gave for this one: its proofs,
// its shape, the user's choice for it, or the company's kept reading it was
// read by.
enum class Fuente : std::uint8_t { pruebas, forma, eleccion, empresa };

// The ties between a line's amounts, one bit each (core/entrada/lectura_lineas
// reads a line by them): quantity × unit price and the net sale; unit cost ×
// quantity and the total cost; the line's cost and its net sale, of one
// order in any real line.
enum class Lazo : std::uint8_t { precio = 1, costo = 2, margen = 4 };
// What the lines of a file admit, and one weighing's proposals for their
// cells (core/entrada/lectura_lineas).
struct LineasDelArchivo;
struct LecturaDeLineas;
// Of a column's ambiguous cells no tie of their line speaks of that its
// reading reads as its thousands group, as core/entrada/lectura_lineas
// counts them: those the system their line proves reads (their form is no
// doubt), and those of a form no proof of the column's own shares
// (ConvencionColumna::forma_ajena_sin_lazo) that nothing of their line
// reads, left unread, with the first of them and their first lines.
struct SinLazo {
    std::int64_t por_su_linea = 0;
    Cuenta sin_leer;
    std::vector<std::int64_t> filas;
};
// The field of a column no tie of a line holds (ConvencionColumna::campo_linea).
inline constexpr std::uint8_t SIN_CAMPO_DE_LINEA = 0xFF;

// One reading of a column as the user may choose it before the commit, for
// a column that waits (every reading of its kind) or one read by something
// other than its own cells (the other readings its proofs admit): what it
// would store of the whole column, the cells it reads and their sum
// (numbers) or their period (dates), and the cells proving another reading,
// which it reads by their only reading. A reading that most of the column's
// proofs contradict is not admitted: `contrarias` are then the cells
// against it.
struct OpcionLectura {
    Lectura lectura = Lectura::punto_decimal;
    bool admitida = true;
    bool sugerida = false;
    std::int64_t leidas = 0, contrarias = 0;
    // The reading most of the contrary cells prove, and one of them.
    Lectura contraria = Lectura::punto_decimal;
    std::string ejemplo_contrario;
    double suma = 0;
    std::string desde, hasta;
    // Dates: its period lies in one month where another reading's does not.
    bool un_solo_mes = false;
    // Dates: the column's proofs stand on both orders beyond slips, so this
    // order reads the other system's ambiguous dates on another day.
    bool dos_ordenes = false;
    // What it would read against the file's own proofs: dates in months the
    // column's proofs do not show (LecturaColumna::en_meses_de_pruebas),
    // amounts read as thousands of the form its contrary proofs write
    // decimals in (calidad_datos::miles_contra_decimales).
    std::int64_t fuera = 0;
    // Numbers: the cells it would read as thousands groups of a form none of
    // the proofs standing for it shares ("731.940" beside "1.706,18"; by
    // line, "7.749" on a line of a system whose proofs in the column all
    // write their decimals) that their lines show read so: a choice reads
    // them, told with their count, their sum and their lines. The first of
    // them as written.
    std::int64_t ajenas = 0;
    std::string ejemplo_ajeno;
    std::vector<std::int64_t> filas_ajenas;
    double suma_ajenas = 0;
    // Numbers: the cells it would read whose lines' amounts refute it
    // (ConvencionColumna::lineas_leidas), read by their other reading, or by
    // none where their line cannot tell which of its cells is wrong; beyond
    // DESLICES it is not admitted. The first of them as written, the reading
    // refuted, the tie of its line that refuted it, and their lines.
    std::int64_t refutadas = 0;
    std::string ejemplo_refutado;
    Lectura lectura_refutada = Lectura::punto_decimal;
    Lazo lazo_refutado = Lazo::precio;
    std::vector<std::int64_t> filas_refutadas;
    // Numbers: the cells of a form none of the proofs standing for it shares
    // that it would read as thousands where no line shows them read so: a
    // choice reads only what nothing contradicts, and leaves them unread
    // (beyond DESLICES it is not admitted). The first as written, and their
    // lines.
    std::int64_t sin_respaldo = 0;
    std::string ejemplo_sin_respaldo;
    std::vector<std::int64_t> filas_sin_respaldo;
    // Numbers: the reading by line (POR_LINEA), `lectura` being the one most
    // of the column's proofs prove, which reads the cells of the other
    // lines.
    bool por_linea = false;
    // Numbers: the ambiguous cells on lines proving the other system
    // (Convenciones::lineas), by `de_las_lineas`, that this reading reads
    // otherwise than their line (none for the reading by line: those it
    // reads as their line), with the first as written and as each reads it.
    std::int64_t otras_lineas = 0;
    Lectura de_las_lineas = Lectura::punto_decimal;
    std::string ejemplo_otras_lineas, como_la_opcion, como_su_linea;
};

// One column and how it is read, numbers and dates alike: what its cells
// prove, counted by reading (detectar_convencion, detectar_orden), what the
// weighing of the file decided and why (calidad_datos::detectar_convenciones),
// and the lines of the cells read against it (filled as the column is read).
// The same record carries the column from the weighing to the reading of its
// cells, the notice and the choice.
struct LecturaColumna {
    std::string columna;  // the file's column
    Clase clase = Clase::numero;
    // Cells with one reading only, by that reading.
    std::array<Cuenta, CUANTAS_LECTURAS> pruebas{};
    // Cells two readings of its kind read differently.
    Cuenta ambiguas;

    // Set by the weighing of the file.
    Motivo motivo = Motivo::nada;
    // The reading applied (nothing: the column waits for the choice, or
    // reads each cell by its only reading).
    std::optional<Lectura> lectura;
    // A waiting column's reading offered first, and why (nothing: the
    // evidence leans to no reading).
    std::optional<Lectura> sugerida;
    Sugerencia sugerencia = Sugerencia::omision;
    // The reading its proofs lean to, not suggested because the file's
    // proofs contradict it (dates in months they do not show, amounts a
    // thousand times the rest).
    std::optional<Lectura> contradicha;
    // The file's other column whose evidence decided this one's reading
    // (Motivo::archivo, acuerdo), suggested it or stands against the rest
    // (Motivo::discorde): its name, the reading it speaks for, how, and an
    // example of its cells.
    std::string columna_fuente, ejemplo_fuente;
    std::optional<Lectura> lectura_fuente;
    Fuente fuente = Fuente::pruebas;
    bool fuente_debil = false;  // its few proofs or its shape, not a decision
    // The company's kept reading for the field, where the weighing heard it
    // (Motivo::empresa, discorde, or outweighed by the column's own proofs:
    // `empresa_desoida`).
    std::optional<LecturaGuardada> empresa;
    bool empresa_desoida = false;
    // Its own weak evidence where the weighing heard it against another
    // voice (Motivo::discorde): the reading its shape (`debil_forma`) or its
    // few proofs say.
    std::optional<Lectura> debil;
    bool debil_forma = false;
    // What each reading would store: every reading of a waiting column, the
    // suggested one first; the others the column's proofs admit for one read
    // by something other than its own cells.
    std::vector<OpcionLectura> opciones;
    // Read by a choice the column needed (without any it would wait, or be
    // read by something other than its own cells): the choice is kept for
    // the company.
    bool eleccion_necesaria = false;
    // Read by a choice its own proofs would have made: the reading is kept
    // for the company as proved.
    bool eleccion_probada = false;
    // Cells proving a reading other than the one applied: each is read by
    // its only reading and told with its lines.
    Cuenta contrarias;
    // Source lines (TablaCeldas::fila_origen) of the first contrary cells and
    // of the first cells refused for their shape or their column's mixture.
    std::vector<std::int64_t> filas_contrarias, filas_rechazadas;
    // Dates: the first and last day its proofs show ("YYYY-MM-DD", "" for
    // none), and the first and last day each reading makes of its ambiguous
    // cells. A reading that puts a date two months or more before the first
    // proven month or after the last one (a month beside them may hold only
    // days up to the 12th, which no date proves) places lines outside the
    // span its proofs show (fuera_de_pruebas).
    std::string pruebas_desde, pruebas_hasta;
    std::array<std::string, CUANTAS_LECTURAS> ambiguas_desde{}, ambiguas_hasta{};

    std::int64_t pruebas_de(Lectura l) const { return pruebas[indice(l)].n; }
    // Whether `l` reads an ambiguous date into a month outside those the
    // proofs show; never for numbers, nor for a column without proofs.
    bool fuera_de_pruebas(Lectura l) const;
    // Whether a date "YYYY-MM-DD" lies in a month the proofs show.
    bool en_meses_de_pruebas(std::string_view fecha) const;
    const Ejemplo& ejemplo_de(Lectura l) const { return pruebas[indice(l)].ejemplo; }
    // The cells proving readings of its kind other than `l`.
    std::int64_t en_contra(Lectura l) const;
    std::int64_t con_pruebas() const;  // proving cells
    std::int64_t total() const;        // proving and ambiguous cells
    bool espera() const { return calidad_datos_v3::espera(motivo); }
};

// What one round of the line's reading (core/entrada/lectura_lineas) says of
// a column: the cells its reading reads that their lines refute (read by the
// reading their line leaves, or left unread), with the first of them, the
// reading refuted, the tie that refuted it and their first lines; those it
// reads as its
// thousands group that their lines read alone (refuting or confirming them:
// no form to doubt); those a choice would read as thousands of a form
// no proof shares that their lines read alone; and its cells no tie of
// their line speaks of (SinLazo).
struct LineasDeColumna {
    Cuenta refutadas;
    std::vector<std::int64_t> filas_refutadas;
    Lectura lectura_refutada = Lectura::punto_decimal;
    Lazo lazo_refutado = Lazo::precio;
    std::int64_t miles_por_su_linea = 0, ajenas_por_su_linea = 0;
    SinLazo sin_lazo;
};

// One number column: the record above, the shape of its cells, by the
// reading whose marks each form is written with, and what the reading of
// its lines said of it (set by the weighing, for the reading applied).
// Beyond DESLICES cells its lines refute the column waits
// (Motivo::refutada) or the choice is refused; the cells its reading reads
// as its thousands group that their line reads alone tell how they read,
// and their form is no doubt (the form rule does not count them).
struct ConvencionColumna : LecturaColumna, LineasDeColumna {
    // Ambiguous cells written as a thousands group of that reading ("1.706"
    // and "22.638" for coma_decimal, whose thousands mark is the point).
    std::array<Cuenta, CUANTAS_LECTURAS> agrupadas{};
    // Of those, the ones whose three digits after the mark are zeros
    // ("2.000"): read otherwise they are whole amounts too.
    std::array<std::int64_t, CUANTAS_LECTURAS> agrupadas_redondas{};
    // Proofs of that reading that group thousands with its mark ("1.234,5",
    // "1.234.567" for coma_decimal), and that write decimals after its mark.
    std::array<std::int64_t, CUANTAS_LECTURAS> agrupan{}, decimales{};
    // Whole amounts written without any mark, under 1,000 and from 1,000 up.
    std::int64_t sin_marca_menores = 0, sin_marca_mayores = 0;
    // Proofs of that reading from 1,000 up written without its thousands
    // mark ("1706.5" for punto_decimal, "2573,82" for coma_decimal).
    std::array<std::int64_t, CUANTAS_LECTURAS> mayores_sin_miles{};
    // Proofs of another reading written in the form of that reading's
    // thousands group, the mark followed by exactly three digits after a
    // whole part that cannot head a group ("0.250", "1234.500" for
    // coma_decimal). Each refutes a shape of that reading.
    std::array<Cuenta, CUANTAS_LECTURAS> refutan{};
    // The company's kept record of whether its loads group thousands
    // (LecturaGuardada::agrupa), set by the weighing.
    std::optional<bool> agrupa_empresa;
    // What the column's reading does with the ambiguous cells written as its
    // own thousands group ("22,368" read by the decimal point): reads them as
    // thousands where something shows grouping (Agrupadas::miles); reads them
    // by the reading that takes the mark for the decimal one where the column
    // or the company writes its amounts from 1,000 without any mark, so groups
    // none (Agrupadas::decimal); refuses them where nothing shows grouping and
    // the column's contrary cells write the decimals after that mark
    // (Agrupadas::rechazo): read as thousands they would be 1,000 times what
    // the rest of the column says.
    enum class Agrupadas : std::uint8_t { miles, decimal, rechazo };
    Agrupadas agrupadas_leidas = Agrupadas::miles;
    // Read by the company's kept reading, its cells would be thousands groups
    // the company, or the column, does not write (Motivo::discorde).
    bool empresa_sin_miles = false;
    // Source lines of the first cells read by Agrupadas::decimal.
    std::vector<std::int64_t> filas_sin_miles;
    // Ambiguous cells by what their lines prove in the file's number
    // columns (Convenciones::lineas): on lines that prove nothing or both
    // systems, and on lines of the other system (their proofs all against
    // their columns' readings); -1 where the file's lines were not weighed.
    std::int64_t ambiguas_sin_linea = -1, ambiguas_otra_linea = 0;
    // The first ambiguous cell on a line that proves nothing or both
    // systems, as written.
    std::string ejemplo_sin_linea;
    // Of those on lines of the other system, the cells the other reading
    // reads as thousands groups ("39.991" on a line proving the decimal
    // comma), with the first of them and their first lines.
    std::int64_t miles_otra_linea = 0;
    Ejemplo ejemplo_miles_otra_linea;
    std::vector<std::int64_t> filas_miles_otra_linea;
    // The ambiguous cells on lines of the column's own system written as its
    // reading's thousands group ("7.749" on a line proving the decimal
    // comma), counted with an example and their first lines.
    Cuenta miles_propia_linea;
    std::vector<std::int64_t> filas_miles_propia_linea;
    // Read by its own proofs, its ambiguous cells on lines of the other
    // system are read by the other reading, as the rest of their line
    // (LadoCelda::linea): counted with an example and their first lines.
    bool por_lineas = false;
    // Read by lines as the user chose (POR_LINEA): every ambiguous cell on
    // a line of the other system is read by that system; those of a form
    // none of that system's proofs in the column writes
    // (ConvencionColumna::comparte_por_linea) are told (LadoCelda::otra_forma).
    bool linea_elegida = false;
    Cuenta de_su_linea;
    // Of those, the cells written as the column's reading's thousands group.
    std::int64_t agrupadas_de_su_linea = 0;
    std::vector<std::int64_t> filas_de_su_linea;
    // Whether the column's own cells admit reading one of its ambiguous cells
    // by `otra` as its line does: always for a cell `otra` reads as decimals;
    // for one it reads as a thousands group (`como_miles`), only where a proof
    // of `otra` in the column groups thousands with its mark, the column
    // writes none of its amounts from 1,000 bare, and the proofs of `otra`
    // share that form (comparte_por_linea). A line's proofs in other columns
    // never show that this column groups.
    bool admite_por_linea(Lectura otra, bool como_miles) const;
    // Whether the proofs of `l` in the column write the form of a cell `l`
    // reads as its thousands group ("52.991" for coma_decimal): some of them
    // write no decimals ("1.234.567") or the column writes whole amounts
    // bare. A column holding lines of two systems shows nothing else of it.
    bool comparte_por_linea(Lectura l) const;
    // Whether an ambiguous cell on a line of the other system is read as its
    // line: the column reads by lines and admits that reading of the cell's
    // form (`como_miles`: the other reading takes its mark for thousands).
    bool de_su_linea_admitida(bool como_miles) const;
    // The one rule for a form no proof shares: whether the ambiguous cells
    // `l` reads as its thousands group ("731.940" for coma_decimal) are of
    // a form none of the proofs standing for `l` writes. Those proofs are the
    // column's own proofs of `l`, those of `otra`, and, with `empresa`, the
    // forms the company's loads read by `l` wrote (`guardada`). They share it
    // where one of them writes an amount without decimals ("1.234.567", a
    // company whose loads wrote whole amounts) or the column writes whole
    // amounts bare ("150"); they do not where each writes its decimals after
    // `l`'s mark, whether or not some groups its thousands before them
    // ("1.706,18", "229,50"): a thousands group no proof shows is no
    // evidence of `l`. Nothing where no proof stands for `l`.
    // With `otra`, the file's other column whose reading decided this one:
    // its proofs of `l` stand for `l` too.
    bool forma_ajena(Lectura l, bool empresa, const ConvencionColumna* otra = nullptr) const;
    // The same rule for a cell no tie of its line speaks of (a quantity
    // without unit price or unit cost, any cell of a column no arithmetic
    // ties), whose column's own bare whole amounts ("5") are no proof of
    // either reading: the thousands group of `l` ("2.000" for coma_decimal)
    // is of a form no proof shares where the file proves how it writes (the
    // column's proofs, those of its other columns, the company's kept forms)
    // and nothing of the column's own shows that it groups whole thousands: no
    // proof of `l` written whole ("1.234.567"), no cell its line reads as
    // that thousands group (miles_mostrados), no load of the company
    // grouping whole amounts, no cell of that form whose other reading is no
    // whole amount ("1.706" beside "262": only grouping writes it so). A
    // round "2.000", which another system's whole amount with three decimals
    // writes as well, shows nothing; nor do the file's other columns, whose
    // system may group whole amounts where this column's does not. Nothing
    // where the file proves nothing (a lone column of "2.000" and "262" may
    // be read as thousands).
    bool forma_ajena_sin_lazo(Lectura l) const;
    // The company's kept reading of the field, set by the weighing.
    std::optional<LecturaGuardada> guardada;
    // The file holds lines of two systems (set by the weighing): more than
    // DESLICES lines prove the other one.
    bool dos_sistemas = false;
    // The reading the column's lines are weighed against
    // (calidad_datos::pesar_lineas): the one most of its proofs prove, or,
    // for a column without proofs, the one the file's proving columns all
    // prove most; nothing where the file's lines were not weighed or it is
    // not one. A line of the other system proves lectura_de_su_marca of it.
    std::optional<Lectura> sistema;
    // The cells a choice would read as thousands of a form none of the
    // proofs standing for it shares (forma_ajena; LadoCelda::otra_forma): of
    // its own reading's thousands form, and, read by line, of the other
    // system's on its lines. A choice reads only what nothing contradicts:
    // those its line shows read so are read and told with their count, sum
    // and lines; the rest are left unread (counted as otra_forma), and
    // beyond DESLICES the choice is refused.
    bool lee_ajenas_propias = false, lee_ajenas_de_su_linea = false;
    // What the file's lines say of the column's cells (set by the weighing,
    // for the reading applied, by core/entrada/lectura_lineas): the
    // proposals of every road for the cells of the lines that tie them, and
    // the field of the column among those lines' (DE_LINEA). A line's
    // reading reads an ambiguous cell by the combination of its cells'
    // readings that its amounts admit: a cell its line refutes is read by
    // its other reading (LadoCelda::aritmetica), or left unread where the
    // line cannot tell which of its cells is wrong (refutada) or admits
    // several readings of it (indecisa). A column no tie holds has no field
    // among them (SIN_CAMPO_DE_LINEA): every cell of it is one no tie of its
    // line speaks of.
    std::shared_ptr<const LecturaDeLineas> lineas_leidas;
    std::uint8_t campo_linea = SIN_CAMPO_DE_LINEA;
    // By reading, the cells of the column its lines' amounts read as that
    // reading's thousands group, with their other cells as their roads
    // propose them ("1.200" beside a net sale "980" and one unit): the
    // column itself shows that form (forma_ajena_sin_lazo).
    std::array<std::int64_t, CUANTAS_LECTURAS> miles_mostrados{};
    // Whether one of the file's other number columns proves a reading (set
    // with miles_mostrados): the file then says how its system writes.
    bool pruebas_en_el_archivo = false;
    // Cells of a form none of the proofs standing for its reading shares
    // (forma_ajena, and by line the cells comparte_por_linea leaves out),
    // read neither as thousands nor as decimals: a handful are refused and
    // told with their lines, more make the column wait (or refuse its choice).
    std::int64_t otra_forma = 0;
    // The reading those cells are of another form against.
    Lectura lectura_otra_forma = Lectura::punto_decimal;
    // Whose proofs stood for that reading where the column has none of it:
    // the file's other column that decided it (its name), or else the
    // company's.
    std::string otra_forma_columna;
    bool otra_forma_empresa = false;
    // Those cells are the ones no tie of their line speaks of (sin_lazo),
    // counted by the column's own proofs only: the file's other columns
    // would have read them as thousands, its bare whole amounts ("5") show
    // no thousands group. They alone are left unread; its other cells of
    // that form are read as the reading and their lines say.
    bool otra_forma_sin_lazo = false;
    // Of the ambiguous cells written as each reading's thousands group, the
    // first lines (agrupadas).
    std::array<std::vector<std::int64_t>, CUANTAS_LECTURAS> filas_agrupadas{};
    // Filled as the column is read: the ambiguous cells its reading read
    // (LadoCelda::ambigua), those refused for their form (rechazada), and
    // those read by their decimal reading (sin_miles); each with the first of
    // them and their first lines.
    Cuenta leidas_ambiguas, rechazadas_leidas, sin_miles_leidas;
    std::vector<std::int64_t> filas_leidas_ambiguas;
    // Read as the cells are: those read by their other reading for their
    // line's amounts (and the reading they refuted, by which tie), those left
    // unread where the line cannot tell which of its cells is wrong, those
    // left unread where it admits several readings of them, and those a
    // choice read of a form no proof shares, as their lines show, with their
    // sum.
    Cuenta aritmetica_leidas, aritmetica_sin_leer, indecisas_leidas, otra_forma_leidas;
    std::vector<std::int64_t> filas_aritmetica, filas_aritmetica_sin_leer, filas_indecisas, filas_otra_forma_leidas;
    Lectura aritmetica_refutada = Lectura::punto_decimal;
    Lazo lazo_aritmetica = Lazo::precio, lazo_sin_leer = Lazo::precio, lazo_indecisas = Lazo::precio;
    double suma_otra_forma_leidas = 0;
    std::string como_otra_forma;  // the first of those as read ("1706")
    // Whether the column writes its amounts from 1,000 without `l`'s
    // thousands mark: bare whole amounts, or proofs of `l` ("1706.5").
    bool escribe_miles_sin_marca(Lectura l) const { return sin_marca_mayores > 0 || mayores_sin_miles[indice(l)] > 0; }
    // The ambiguous cells of the column's own thousands form read by
    // Agrupadas::rechazo, and by Agrupadas::decimal (sin_miles), as read.
    std::int64_t rechazadas() const { return rechazadas_leidas.n; }
    std::int64_t sin_miles() const { return sin_miles_leidas.n; }
};
// How reading `l`, applied for `motivo`, reads the column's ambiguous cells
// of its own thousands form: as thousands where a cell only grouping reads
// shows grouping ("1.234,56"); by their decimal reading where the column
// writes its amounts from 1,000 without a mark (whatever decided it, a
// choice too), or where the company's loads do (but for a choice, which
// shows grouping for its column); as thousands elsewhere (the column's
// shape, the file's other columns, the company's reading, a choice showed
// it, or nothing stands against it). The weighing may still refuse them
// (Agrupadas::rechazo) where only the column's own proofs decided it.
ConvencionColumna::Agrupadas agrupadas_por(const ConvencionColumna& k, Lectura l, Motivo motivo);
// `columna` as read by its file's reader: a CSV reader tells, for a column
// it kept numeric, the real literals that wrote a decimal point ("261.96"),
// each a proof of the point as much as a text cell would be. `lectura` is
// the reading its proofs alone say: the only one they prove, none where they
// prove several, the first of its kind where they prove none.
ConvencionColumna detectar_convencion(const core::plataforma::ColumnaCeldas& columna, bool moneda);
// The ambiguous cells a shape needs ("1.706", "22.368", "2.500").
inline constexpr std::int64_t MINIMO_FORMA = 3;
// The reading the shape of a column's cells suggests: thousands grouping
// with the one mark at least three of its ambiguous cells carry (none
// another), beside whole amounts written without a mark, all under 1,000 —
// unless a cell of that form no grouping writes refutes it.
std::optional<Lectura> lectura_de_forma(const ConvencionColumna& k);

// How the road of `k` proposes to read an ambiguous cell, before its line
// is heard: the side and the value (nothing where it leaves the cell
// unread, with `leido` the value its column's reading would give it, and
// `por` that reading), and the cell's two readings, the smaller and the
// larger. Nothing for a cell that does not read two ways.
struct PropuestaCelda {
    LadoCelda lado = LadoCelda::ambigua;
    std::optional<double> x, leido;
    std::optional<Lectura> por;
    double baja = 0, alta = 0;
};
std::optional<PropuestaCelda> proponer_ambigua(const Celda& valor, bool moneda, const ConvencionColumna& k,
                                               bool otra_linea);
// The same for a text cell whose readings are `d`.
std::optional<PropuestaCelda> proponer_ambigua(std::string_view texto, const LecturasDeCelda& d,
                                               const ConvencionColumna& k, bool otra_linea);

// One date column: the record above; `lectura` as for numbers.
LecturaColumna detectar_orden(const core::plataforma::ColumnaCeldas& columna);

// How each mapped column of the file is read, by the weight of the evidence
// (see detectar_convenciones).
struct Convenciones {
    std::vector<std::pair<std::string, ConvencionColumna>> numeros;  // mapped number fields
    std::optional<LecturaColumna> fecha;                             // when `fecha` is mapped
    // What each line's number cells prove, against each column's reading by
    // the more of its proofs (LINEA_*); empty where no column proves both
    // readings, so no line can tell another system.
    std::vector<std::uint8_t> lineas;
    // More than DESLICES lines prove the other system.
    bool segundo_sistema = false;
    // What the file's lines admit of the readings of their cells, read once
    // from its cells (core/entrada/lectura_lineas).
    std::shared_ptr<const LineasDelArchivo> lineas_del_archivo;
    // The record of a mapped number field (the default reading for another).
    const ConvencionColumna& de(std::string_view campo) const;
    ConvencionColumna* numero(std::string_view campo);
    // The record of any mapped field (nothing for another).
    const LecturaColumna* columna(std::string_view campo) const;
    std::optional<Lectura> lectura_fecha() const { return fecha ? fecha->lectura : Lectura::dia_primero; }
    // Whether line `i` (an index of the table) proves the other system
    // (LINEA_OTRA).
    bool de_otra_linea(std::size_t i) const;
};

// What a line's number cells prove: nothing, the reading each column's
// proofs mostly prove, the other reading in every cell proving one (by more
// than one cell, or by one where more than DESLICES lines do: a lone slip
// proves nothing of its line), or both.
inline constexpr std::uint8_t LINEA_NADA = 0, LINEA_PROPIA = 1, LINEA_OTRA = 2, LINEA_MIXTA = 3;

}  // namespace core::calidad_datos_v3

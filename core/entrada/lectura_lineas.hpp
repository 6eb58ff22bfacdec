#pragma once
// The reading of a line. Every road (a column's proofs, its shape, the
// file's other columns, the company's kept reading, a choice, the reading
// by line) proposes a reading for each number cell; before anything is
// stored, the cells a line's own amounts tie together are read together
// here: of the combinations of their readings, the one the line's amounts
// admit is the line's. Quantity × unit price against the net sale, unit
// cost × quantity against the total cost, and a cost and a net sale of one
// order (real lines keep them within a few times each other): a
// combination that puts two of them a factor near 1,000 (or 1,000,000)
// apart is refuted where another keeps them close. Where the proposal of
// the roads is one of the combinations the line admits, it stands; where it
// is not, the cells the admitted combinations nearest to it agree on are
// read by them, the rest of the line left unread (it cannot tell which of
// its cells is wrong). A cell its road leaves unread for its form (one no
// proof of its reading shares) and a cell a choice would read as such
// thousands are read only by what the line's amounts say of it alone.
// This is the one place a cell is read by its line (leer_numero): it
// returns the reading and what it counted, and words no refusal; the
// weighing (calidad_datos) proposes, keeps what comes back and words them.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/entrada/convenciones.hpp"
#include "core/entrada/mapeador.hpp"

namespace core::calidad_datos_v3 {

// The fields a line's amounts tie together, in the order of their bits.
inline constexpr std::size_t CAMPOS_DE_LINEA = 5;
inline constexpr std::array<std::string_view, CAMPOS_DE_LINEA> DE_LINEA = {"cantidad", "precio_unitario", "venta_neta",
                                                                           "costo_unitario", "costo_total"};
// The index of `campo` among them, nothing for another field.
std::optional<std::uint8_t> campo_de_linea(std::string_view campo);

// What the lines of a file admit, read from its cells alone (no reading
// of a column changes it): for every line holding a number cell that reads
// two ways ("1.706", "31.000"), which of its cells of those fields do, which
// ties of the line speak of them, and which combinations of their readings
// the ties admit (none where no tie speaks, or every combination is
// refuted). Bit j of a combination is field j read by the larger of its two
// readings (the thousands one). A cell no tie of its line speaks of (a
// quantity on a line without unit price or unit cost, any cell of a column
// no arithmetic ties) is read by its own column and by the system its line
// proves (`sistema`): a reading other than the one most of the file's
// proofs prove, that more than one of the line's other cells stands for and
// none stands against, or one where more than DESLICES lines of the file
// prove it so; a cell stands for a reading where it proves it ("1,234.56"),
// or where the line's amounts read it by that reading alone ("8.544" beside
// a cost "5.98", its cost and net sale of one order).
inline constexpr std::uint8_t SIN_SISTEMA = 0xFF;
struct LineasDelArchivo {
    struct Linea {
        std::uint32_t fila;         // index in the table
        std::uint8_t ambiguas = 0;  // fields whose cell reads two ways
        std::uint8_t lazos = 0;     // ties that speak (Lazo bits)
        std::uint32_t admitidas = 0;
        std::uint8_t atados = 0;             // fields some tie that speaks holds
        std::uint8_t sistema = SIN_SISTEMA;  // the index of the reading the line proves
    };
    std::vector<Linea> lineas;  // by ascending fila
    // The entry of line `fila`, or none.
    const Linea* de(std::size_t fila, std::size_t* indice = nullptr) const;
};
// Only the columns of `r` with cells that read two ways are looked at.
std::shared_ptr<const LineasDelArchivo> leer_lineas_del_archivo(const TablaCeldas& origen,
                                                                const core::mapeador::Propuestas& propuestas,
                                                                const Convenciones& r);

// What a line decides of one of its cells: nothing (the line says nothing
// against its road's proposal), its larger or its smaller reading, unread
// because the proposal is refuted and the line cannot tell which of its
// cells is wrong (sin_leer), or unread because the line admits several
// readings of it while one of its cells has no reading of its own
// (indecisa).
enum class DeSuLinea : std::uint8_t { propuesta, alta, baja, sin_leer, indecisa };
struct DecisionLinea {
    std::array<DeSuLinea, CAMPOS_DE_LINEA> campo{};
    // Fields whose cell the combinations the line admits read alike.
    std::uint8_t unicas = 0;
    // Fields whose cell the line reads by its larger reading with its other
    // cells as their roads propose them (the admitted combinations nearest
    // to those proposals all do).
    std::uint8_t altas_por_las_demas = 0;
    // Fields left undecided (indecisa) whose proposal the line admits with
    // one reading of a cell beside it left unread for its form: a doubt the
    // line cannot settle, no refutation of the proposal.
    std::uint8_t dudas = 0;
};
// The decision of line `l` for the proposals of its cells: `definidas` the
// fields whose road read its cell, `altas` those of them read by the larger
// reading, `dudosas` those its road left unread for their form (a column
// waiting for the user's choice proposes nothing, and doubts nothing).
DecisionLinea decidir_linea(const LineasDelArchivo::Linea& l, std::uint8_t definidas, std::uint8_t altas,
                            std::uint8_t dudosas);

// The proposals of every road for the cells of those lines, as one weighing
// of the file left them, with what the lines admit.
struct LecturaDeLineas {
    std::shared_ptr<const LineasDelArchivo> lineas;
    std::vector<std::uint8_t> definidas, altas, dudosas;  // by entry of `lineas`
};

// One round of the reading of lines over the file's columns as weighed so
// far (Convenciones::lineas_del_archivo): each column of those fields gets
// the proposals and what its lines say of its reading
// (ConvencionColumna::lineas_leidas, campo_linea, miles_mostrados). The counts are returned
// by column, in the order of Convenciones::numeros (none for a column
// without a reading).
std::vector<LineasDeColumna> leer_lineas(Convenciones& r, const TablaCeldas& origen,
                                         const core::mapeador::Propuestas& propuestas);

// The tie of line `fila` that spoke of the cell of `k` (the first of those
// that speak and hold its field), for a notice.
Lazo lazo_de(const ConvencionColumna& k, std::size_t fila);

// A cell of the column `k`: a cell with one reading only is read by it, an
// ambiguous one ("1.706") by the column's reading unless the column refuses
// its form, or by none where the column reads each cell by its only reading
// (it proves several, or waits for the user's choice). On a line of the
// other system (`otra_linea`, Convenciones::lineas) a column read by lines
// (ConvencionColumna::por_lineas) reads an ambiguous cell by its other
// reading, as the line's proofs do. Given the cell's line (`fila`, its index
// in the table), an ambiguous cell is read as its line reads it
// (ConvencionColumna::lineas_leidas); without it, a cell a choice would read
// as thousands of a form no proof shares is left unread. A cell no tie of
// its line speaks of is read by its own column and the system its line
// proves (LineasDelArchivo::Linea::sistema): by that system where it is
// another than its road's and reads the cell as decimals, or as thousands
// its column admits (ConvencionColumna::admite_por_linea); else, read by its
// road as the thousands group of a form no proof of its own column shares
// (ConvencionColumna::forma_ajena_sin_lazo), it is left unread, whatever the
// file's other columns prove.
inline constexpr std::size_t SIN_FILA = static_cast<std::size_t>(-1);
Numero leer_numero(const Celda& valor, bool moneda, const ConvencionColumna& k, LadoCelda* lado = nullptr,
                   bool otra_linea = false, std::size_t fila = SIN_FILA);

// Whether a value derived from a line's other cells (the net sale ÷ the
// quantity) may stand for a written cell whose two readings are `baja` and
// `alta`: not where both lie beyond a few times from it.
bool derivado_admitido(double derivado, double baja, double alta);

}  // namespace core::calidad_datos_v3

#pragma once
// The current data of follow-up cases: one read-only snapshot of the latest
// stored opportunity of every relationship (one clave_oportunidad) with its
// effective state, closing rule, target product, the client's latest restart,
// its follow-up movements and its current responsible person; the resolution
// of a card row to its relationship and the patched copy of the row; and the
// lookup of a card's relationship from its free text. Only reads.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plataforma/registro.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/reglas/reglas_resolucion_oportunidades.hpp"

namespace core::servicios::seguimiento_datos_vigentes_v18 {

using core::plataforma::Registro;
using core::plataforma::Valor;

inline constexpr const char* VERSION_DATOS_VIGENTES = "SEGUIMIENTO_DATOS_VIGENTES_REACTIVACION_V1";

// data/orbel_comercial.db of the application folder.
std::filesystem::path DB();

// No accents, upper case, single blanks, trimmed; "" for null, "", 0 and false.
std::string _norm(const Valor& valor);
// The value of the first listed field present with a value other than null and "" (0 counts).
Valor _first_existing(const Registro& fila, std::initializer_list<std::string_view> nombres);
// "dd/mm/yyyy[ rest]" as "yyyy-mm-dd[ rest]"; any other text trimmed; "" for null, "", 0, false.
std::string _parse_dt(const Valor& valor);

// One relationship's current data: every column of its latest opportunity row
// (estado is the effective state), `cliente`, `empresa_id` and the computed
// fields; the closing-rule verdict apart.
struct EntradaVigente {
    Registro campos;
    reglas_resolucion_oportunidades_v18::Veredicto cierre_info_v17;
    // The row is of its company's latest engine run (the run AGENDA and
    // OPORTUNIDADES list); false for a key the latest run no longer holds.
    bool en_ultima_ejecucion = true;
    const Valor& operator[](std::string_view campo) const { return campos[campo]; }
};
using Entrada = std::shared_ptr<const EntradaVigente>;

class Vigentes {
public:
    // Loads the snapshot at once. A missing file, or a store without
    // `oportunidades` or without a client name column, gives an empty one;
    // any other failure reaches the caller and no snapshot is made.
    explicit Vigentes(std::filesystem::path db = DB());

    std::filesystem::path db;
    std::map<std::string, Entrada> by_key;
    std::map<std::int64_t, std::string> old_id_to_key;
    std::map<std::int64_t, std::vector<Entrada>> by_client;
    std::vector<Entrada> orden;  // the entries in the order the store gave them

    // The key a card row stands for, or none.
    std::optional<std::string> resolve_key(const Registro& row) const;
    // (patched copy, its entry), or (the row unchanged, null) when it cannot be resolved.
    std::pair<Registro, Entrada> patch_row(const Registro& row) const;

private:
    void _load();
};

// ---- Whole data sets --------------------------------------------------------------------
// A value of a follow-up data set: a scalar, a mapping (fields in order), a list or a tuple.
struct Dato {
    enum class Tipo { valor, mapa, lista, tupla };
    Tipo tipo = Tipo::valor;
    Valor valor;
    std::vector<std::pair<std::string, Dato>> campos;
    std::vector<Dato> elementos;
    bool operator==(const Dato&) const = default;
};
struct Contadores {
    std::int64_t rows = 0;          // mappings offered to patch_row
    std::int64_t patched = 0;       // mappings patched
    std::int64_t lists_sorted = 0;  // card lists put in activity order
    bool operator==(const Contadores&) const = default;
};
// Whether a list (already walked) looks like a list of cards.
bool _looks_like_card_list(const std::vector<Dato>& lst);
// The walk: every mapping patched bottom-up, every card list in activity order (latest first).
std::pair<Dato, Contadores> _transform(const Dato& value, const Vigentes& resolver);
// The same over a fresh snapshot of `db`; the input is not changed.
std::pair<Dato, Contadores> normalizar_datos_antes_render(const Dato& datos, const std::filesystem::path& db = DB());

// The relationship a card's free text speaks of, from a snapshot kept while
// the store (its file and its write-ahead log) is unchanged; none when the
// text names no client of the snapshot.
std::optional<Registro> contexto_tarjeta(const Valor& texto, const std::filesystem::path& db = DB());

namespace detalle {
// Snapshots built by contexto_tarjeta so far.
std::uint64_t construcciones_contexto();
}  // namespace detalle

}  // namespace core::servicios::seguimiento_datos_vigentes_v18

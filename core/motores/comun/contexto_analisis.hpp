#pragma once
// The immutable input of one analysis: one company's engine lines, its client
// and product masters, read once in one read transaction (one snapshot), and a
// memo of step results shared by every engine that runs on it.
//
//   auto ctx = ContextoAnalisis::cargar(empresa_id);          // one read of the history
//   const auto r = ctx->memo<ResultadoRecuperar>("recuperar", [&] { return calcular(*ctx); });
//   auto pasado = ctx->con_corte(fecha);                       // backtests: no second read
//
// Steps never write into the context; the memo goes away with it. A context
// may be shared between threads: the memo is guarded and its values are
// immutable (`shared_ptr<const T>`).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_set>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/tabla.hpp"

namespace SQLite {
class Database;
}

namespace core::motores {

using core::plataforma::Fecha;
using core::plataforma::Tabla;

// Columns of `ventas_motor` every engine may read, in this order, with their
// types (fecha as Fecha; ids as integers; amounts as reals; the rest text).
// An engine that needs another stored column adds it here, once.
struct ColumnaLinea {
    const char* nombre;
    core::plataforma::TipoColumna tipo;
};
std::span<const ColumnaLinea> COLUMNAS_LINEAS();

class ContextoAnalisis {
public:
    // Reads the company's lines of `ventas_motor` (the columns above, every
    // date, no order imposed beyond the store's), the `clientes` master with the
    // portfolio state of `motor_clientes_operativos` (`estado_cartera_motor`) and
    // the `productos` master, in one read transaction on the commercial store
    // (DB_PATH, or `ruta` when given). Nothing is filtered by the cut here:
    // each engine applies its own cut rule. An empty company is a valid context
    // (engines raise their own "no data" messages).
    static std::shared_ptr<const ContextoAnalisis> cargar(std::int64_t empresa_id,
                                                          std::optional<Fecha> fecha_corte = std::nullopt,
                                                          const std::filesystem::path& ruta = {});
    // The same read on a connection the caller owns (inside the caller's transaction).
    static std::shared_ptr<const ContextoAnalisis> cargar(SQLite::Database& con, std::int64_t empresa_id,
                                                          std::optional<Fecha> fecha_corte = std::nullopt);
    // The same read keeping only some line columns (names of COLUMNAS_LINEAS(),
    // read in that order; an unknown name is an error), for a caller that runs
    // one step which reads only those: on a long history it holds and converts
    // a fraction of the lines' values. The masters are read whole.
    static std::shared_ptr<const ContextoAnalisis> cargar_columnas(std::int64_t empresa_id,
                                                                   const std::vector<std::string>& columnas,
                                                                   std::optional<Fecha> fecha_corte = std::nullopt,
                                                                   const std::filesystem::path& ruta = {});

    // A context over tables already in memory (tests, generated histories).
    // `lineas` must hold at least the columns an engine reads; missing master
    // tables may be empty tables.
    static std::shared_ptr<const ContextoAnalisis> desde_tablas(std::int64_t empresa_id, Tabla lineas, Tabla clientes,
                                                                Tabla productos,
                                                                std::optional<Fecha> fecha_corte = std::nullopt);

    // A context at another cut without reading the store again: the lines dated
    // on or before `corte` (undated lines are dropped), the same masters, a new
    // empty memo. Used by backtests.
    std::shared_ptr<const ContextoAnalisis> con_corte(Fecha corte) const;

    std::int64_t empresa_id() const { return empresa_id_; }
    // The cut the caller asked for (each engine derives its default when absent).
    const std::optional<Fecha>& fecha_corte() const { return fecha_corte_; }
    // Path of the store that was read (empty for in-memory contexts).
    const std::filesystem::path& ruta_bd() const { return ruta_bd_; }

    const Tabla& lineas() const { return lineas_; }
    const Tabla& clientes() const { return clientes_; }
    const Tabla& productos() const { return productos_; }

    // The result of step `clave` (the step's name and its own options), computed
    // once per context by `calcular` and shared. An exception from `calcular` is
    // passed on and nothing is remembered. Steps may call memo() for the steps
    // below them. Each step has its own lock, held while it is computed: steps
    // computed on different threads run at the same time, and a thread asking
    // for a step another thread is computing waits for that result.
    template <class T, class F>
    std::shared_ptr<const T> memo(const std::string& clave, F&& calcular) const {
        const std::shared_ptr<Paso> paso = memo_->paso(std::type_index(typeid(T)), clave);
        std::lock_guard<std::mutex> guarda(paso->mutex);
        if (paso->valor) return std::static_pointer_cast<const T>(paso->valor);
        std::shared_ptr<const T> valor = std::make_shared<const T>(calcular());
        paso->valor = valor;
        memo_->calculados.fetch_add(1, std::memory_order_relaxed);
        return valor;
    }
    // Lets go of the results of the steps whose key starts with `prefijo`, for a
    // caller that has taken what it needs of a chain of steps and knows nothing
    // in the run reads them again: their tables are freed now instead of with
    // the context. A step asked for afterwards is computed again (same inputs,
    // same result). A step being computed on another thread is let go when it
    // is done. Returns how many results were let go.
    std::size_t soltar(std::string_view prefijo) const;
    // How many step results have been computed on this context (tests).
    std::size_t pasos_memorizados() const;

    // Reads of the sales history done by cargar() in this process (bench, tests).
    static std::uint64_t lecturas_historial();

    ContextoAnalisis(const ContextoAnalisis&) = delete;
    ContextoAnalisis& operator=(const ContextoAnalisis&) = delete;

private:
    ContextoAnalisis() = default;
    friend class LineasSinFiltrar;
    // The masters of the context, read on `con`.
    void leer_maestros(SQLite::Database& con);
    // The three reads; `columnas` null: every line column.
    static std::shared_ptr<const ContextoAnalisis> leer(SQLite::Database& con, std::int64_t empresa_id,
                                                        std::optional<Fecha> fecha_corte,
                                                        const std::vector<std::string>* columnas);
    struct Paso {
        std::mutex mutex;
        std::shared_ptr<const void> valor;
    };
    struct Memo {
        std::shared_ptr<Paso> paso(std::type_index tipo, const std::string& clave);
        std::mutex mutex;
        std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Paso>> pasos;
        std::atomic<std::size_t> calculados{0};
    };

    std::int64_t empresa_id_ = 1;
    std::optional<Fecha> fecha_corte_;
    std::filesystem::path ruta_bd_;
    Tabla lineas_;
    Tabla clientes_;
    Tabla productos_;
    std::unique_ptr<Memo> memo_ = std::make_unique<Memo>();
};

using Contexto = std::shared_ptr<const ContextoAnalisis>;

// Every line of a company's `ventas`, read in one pass before the operational
// client base that `ventas_motor` filters by is decided: a run derives that
// base from these lines, writes it, and then takes its engine context from
// them (`contexto`), so the history is read once instead of twice.
//
//   auto lineas = LineasSinFiltrar::leer(con, empresa, "v.cantidad > 0");
//   if (lineas) { ...lineas->marcada(i), lineas->dia(i)...; write the base; ctx = lineas->contexto(con, corte); }
//   else        { ...read as before...; ctx = ContextoAnalisis::cargar(...); }
class LineasSinFiltrar {
public:
    // The company's lines of `ventas` that no bonus class leaves out (those
    // are neither purchases nor engine lines), with every engine column, in
    // the order the context reads them, plus per line SQLite's date() of its
    // date and `marca_sql` (an SQL condition on the line alone, alias v,
    // evaluated by SQLite). Nullopt (nothing kept) when the store's
    // `ventas_motor` is not the known view, or when some stored value is of a
    // storage class for which the typed columns would depend on which lines are
    // kept (never for lines the import writes): the caller reads as usual.
    //
    // The lines are kept in a copy beside the store (lineas_guardadas): when
    // the copy still describes the company's lines (the store's identity and
    // revision of `ventas`, the highest id it covers and the count of lines up
    // to it, the query), only the lines added after it are read from SQLite;
    // otherwise every line is read and the copy written again. Either way the
    // lines, their values, days and marks are those of a read of the store;
    // the text columns' codes follow the first appearance among the stored
    // lines, bonus lines included (contexto() codes them again).
    static std::optional<LineasSinFiltrar> leer(SQLite::Database& con, std::int64_t empresa_id,
                                                const std::string& marca_sql);

    std::size_t filas() const { return dias_.size(); }
    // The line's client (nullopt when NULL).
    std::optional<std::int64_t> cliente(std::size_t i) const;
    // date() of the line's date (nullptr where SQLite gives NULL).
    const std::string* dia(std::size_t i) const { return dias_[i]; }
    // Whether `marca_sql` held for the line.
    bool marcada(std::size_t i) const { return marcadas_[i] != 0; }

    // The engine context as ContextoAnalisis::cargar(con, ...) reads it now:
    // the lines `ventas_motor` gives with the operational base `con` holds
    // (same rows, order and values), and the masters read on `con`. The lines
    // move into the context: this object is left empty.
    Contexto contexto(SQLite::Database& con, std::optional<Fecha> fecha_corte);

    // Whether the lines came from the copy beside the store, and how many
    // were read from SQLite in this call.
    bool desde_copia() const { return desde_copia_; }
    std::size_t leidas_de_sqlite() const { return leidas_de_sqlite_; }

private:
    LineasSinFiltrar() = default;
    // The company's lines of `sql` after id `desde` (all for 0), bonus lines
    // included unless `fuera` names them; `guardable` turns false when a day
    // depends on the clock. Nullopt when the read is not uniform.
    static std::optional<LineasSinFiltrar> leer_lineas(SQLite::Database& con, std::int64_t empresa_id,
                                                       const std::string& sql, std::int64_t desde,
                                                       const std::unordered_set<std::int64_t>* fuera, bool& guardable);
    // Every line, through the copy beside the store when it is current.
    static std::optional<LineasSinFiltrar> leer_con_copia(SQLite::Database& con, std::int64_t empresa_id,
                                                          const std::string& sql);
    void anexar(LineasSinFiltrar&& otras);
    // The position of the client column among the lines' columns.
    void fijar_columna_cliente();
    void quitar(const std::unordered_set<std::int64_t>& ids);
    std::int64_t empresa_id_ = 1;
    bool desde_copia_ = false;
    std::size_t leidas_de_sqlite_ = 0;
    Tabla lineas_;
    std::size_t columna_cliente_ = 0;
    std::vector<const std::string*> dias_;
    std::vector<std::uint8_t> marcadas_;
    std::unordered_set<std::string> textos_dia_;  // the days the lines point to
};

}  // namespace core::motores

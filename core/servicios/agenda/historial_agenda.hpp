#pragma once
// The company's sales lines that the agenda's client economics (twelve months
// up to the cut) and portfolio (every paid purchase up to the cut) read, in one
// pass over `ventas`: the AGENDA screen's load reads them once for both stages.
// Each line keeps the few values those stages add up and its line notions
// (paid, economic, without cost, bonus) as SQLite decides them; each distinct
// stored date text keeps its day, date(fecha), as SQLite gives it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace core::servicios::historial_agenda {

// Line notions (bits of Linea::marcas).
enum Marca : std::uint8_t {
    PAGADA = 1,         // VENTA, quantity and net sale above 0
    ECONOMICA = 2,      // VENTA or AJUSTE
    SIN_COSTO = 4,      // economic, no cost, some sale or quantity
    BONIFICADA = 8,     // VENTA, quantity above 0, no net sale
    SIN_PRODUCTO = 16,  // producto_id_orbel is NULL
    CON_COSTO = 32      // economic, carrying its cost
};

struct Linea {
    std::int64_t cliente = 0;
    std::int64_t producto = 0;
    std::uint32_t fecha = 0;  // index into HistorialAgenda::fechas
    std::uint8_t marcas = 0;
    double venta = 0.0;  // venta_neta, 0 when NULL
    double costo = 0.0;  // costo_total, 0 when NULL
};

// One distinct stored date text.
struct FechaLinea {
    std::string texto;               // as stored
    std::optional<std::string> dia;  // date(texto); none when SQLite reads no date
    bool en_ventana = false;         // within the twelve-month window (stored text and day)
    std::uint32_t dia_id = 0;        // with a day: index into HistorialAgenda::dias
    std::uint32_t mes_id = 0;        // with a day: rank of its first seven characters (the month)
};

struct HistorialAgenda {
    std::string corte;               // ISO day
    std::string inicio_12m;          // first day of the twelve-month window: date(corte, '-12 months', '+1 day')
    std::string desde_24m;           // first day of the 24-month sales: date(corte, '-24 months', '+1 day')
    std::vector<FechaLinea> fechas;  // ascending by stored text (binary order)
    std::vector<std::string> dias;   // the distinct days of `fechas`, ascending
    // In store order: every line of a client with a day up to the cut that is
    // paid or within the twelve-month window.
    std::vector<Linea> lineas;
};

// The pass over the company's lines at `corte` (an ISO day) on `con`.
HistorialAgenda leer(SQLite::Database& con, std::int64_t empresa_id, const std::string& corte);

// The lines at a cut as a stage asks for them.
using LecturaHistorial = std::function<const HistorialAgenda&(const std::string& corte)>;

// The lines of one company read on first use (on the store `db_path`, the
// registry's when none) and kept for the stages that follow while they ask for
// the same cut. An error is passed on and the next use tries again.
class HistorialCompartido {
public:
    explicit HistorialCompartido(std::int64_t empresa_id, std::optional<std::filesystem::path> db_path = std::nullopt)
        : empresa_id_(empresa_id), db_path_(std::move(db_path)) {}
    const HistorialAgenda& operator()(const std::string& corte);
    // A reading function over this object, which must outlive it.
    LecturaHistorial lectura() {
        return [this](const std::string& corte) -> const HistorialAgenda& { return (*this)(corte); };
    }
    // Lets the lines go (the stages that read them are done).
    void liberar() { leido_.reset(); }

private:
    std::int64_t empresa_id_;
    std::optional<std::filesystem::path> db_path_;
    std::optional<HistorialAgenda> leido_;
};

}  // namespace core::servicios::historial_agenda

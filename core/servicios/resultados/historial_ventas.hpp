#pragma once
// One pass over a company's sale lines, shared by the results figures that
// would each read the whole history again: the day of the latest sale, each
// load's totals, each month's sale, each client's first purchase and first
// load, and the purchase days of each manageable client by brand (for the
// brands a client took up again after a gap).
//
//   auto h = historial_ventas::Historial::leer(con, empresa_id, "marca");
//   h.corte;                                     // MAX(date(fecha)) of VENTA lines
//   h.carga(3).venta;                            // VENTA/AJUSTE lines of load 3
//   h.clientes_nuevos_periodo(inicio, fin);      // first purchase inside the range
//   h.marcas_periodo(inicio, fin);               // first purchase of a brand in the range
//
// A purchase is a VENTA line with a positive net sale (NULL counts as 0).
// Days are the text of SQLite's date(fecha) and are compared as that text
// (SQLite hands "2026-02-30" back as it stands: it sorts before March and
// reads as no date); lines without one take no part in first or latest days.
// The connection must have CLIENTE_GESTIONABLE.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"
#include "core/servicios/resultados/resultados_periodos.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::historial_ventas {

using core::plataforma::Fecha;

// The VENTA and AJUSTE lines of one load: count, summed net sale and cost
// (NULL as 0) in table order, and what its lines say of their cost.
struct TotalesCarga {
    std::int64_t lineas = 0;
    double venta = 0.0;
    double costo = 0.0;
    costo_agrupado::CostoLineas costos;
};

// A manageable client's first purchase day of a brand inside a range or
// load, with the day of their previous purchase of that brand (if any), as
// date() wrote them.
struct PrimeraMarca {
    std::int64_t cliente_id_orbel = 0;
    std::string primera;
    std::optional<std::string> previa;
};

class Historial {
public:
    // Reads the lines of `empresa_id` once. `marca_columna` is the brand
    // column of productos ("marca" or "categoria", program text); without
    // one no brand days are kept.
    static Historial leer(SQLite::Database& con, std::int64_t empresa_id,
                          const std::optional<std::string>& marca_columna);

    std::optional<Fecha> corte;  // latest day of a VENTA line, when a valid date

    const TotalesCarga& carga(std::int64_t carga_id) const;
    // What the lines of every load say of their cost.
    costo_agrupado::CostoLineas costos() const;
    // Every client's first VENTA day and first purchase day.
    const resultados_periodos::PrimerasClientes& primeras() const { return primeras_; }
    // Summed net sale (NULL as 0) of the VENTA and AJUSTE lines by month
    // ("YYYY-MM"), in table order.
    const std::map<std::string, double>& meses() const { return meses_; }

    // Manageable clients (in clientes, CLIENTE_GESTIONABLE) whose first
    // purchase day falls in [inicio, fin].
    std::int64_t clientes_nuevos_periodo(Fecha inicio, Fecha fin) const;
    // Manageable clients whose lowest load with a purchase is `carga_id`.
    std::int64_t clientes_nuevos_carga(std::int64_t carga_id) const;

    // Per manageable client and brand with a purchase in [inicio, fin] (or
    // in load `carga_id`): the first such day and the latest purchase day of
    // that brand before it. Lines whose product is not in productos count for
    // no brand.
    std::vector<PrimeraMarca> marcas_periodo(Fecha inicio, Fecha fin) const;
    std::vector<PrimeraMarca> marcas_carga(std::int64_t carga_id) const;

private:
    // A purchase day of a manageable client's brand; the day as the number
    // YYYYMMDD of date()'s text (same order), clients and loads by dense index.
    struct Compra {
        std::int32_t cliente;
        std::int32_t marca;
        std::int32_t dia;
        std::int32_t carga;
        bool operator<(const Compra& o) const {
            if (cliente != o.cliente) return cliente < o.cliente;
            if (marca != o.marca) return marca < o.marca;
            if (dia != o.dia) return dia < o.dia;
            return carga < o.carga;
        }
        bool operator==(const Compra& o) const = default;
    };
    struct Cliente {
        std::optional<std::int32_t> primera_compra;  // day
        std::optional<std::int64_t> carga_compra;    // lowest load with a purchase
    };
    template <class Elegir>
    std::vector<PrimeraMarca> marcas(Elegir elegir) const;

    std::map<std::int64_t, TotalesCarga> cargas_;
    resultados_periodos::PrimerasClientes primeras_;
    std::map<std::string, double> meses_;
    std::unordered_map<std::int64_t, Cliente> gestionables_;
    std::vector<std::int64_t> ids_cliente_;  // dense index -> cliente_id_orbel
    std::vector<std::int64_t> ids_carga_;    // dense index -> carga_id
    std::vector<Compra> compras_;            // sorted, no repeats
};

}  // namespace core::servicios::historial_ventas

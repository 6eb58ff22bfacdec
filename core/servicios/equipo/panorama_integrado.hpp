#pragma once
// The PANORAMA figures of the team screen for one period and one seller:
// net sales against a comparison window, profit, documents, clients, the
// monthly curve, seller and client rankings and the opportunity counts of the
// company's latest engine run. Read-only: its own connection through the
// percent-encoded "file:...?mode=ro" URI, 30 s busy timeout, every value bound.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"

namespace core::servicios::panorama_integrado_v1 {

using core::plataforma::Fecha;

inline constexpr const char* TODOS = "TODOS";
inline constexpr const char* SIN_VENDEDOR = "SIN VENDEDOR IDENTIFICADO";
inline constexpr int ESPERA_PANORAMA_MS = 30000;

struct FilaVendedor {
    std::string vendedor;  // trimmed label, SIN_VENDEDOR when empty or missing
    double ventas = 0.0;
    std::int64_t clientes = 0;           // distinct clients of its VENTA lines
    std::optional<double> utilidad;      // net minus cost; none where its lines lack their cost
    costo_agrupado::CostoLineas costos;  // what its lines say of their cost
};

struct FilaCliente {
    std::string cliente;  // business name
    double venta = 0.0;
    std::optional<double> utilidad;  // none where its lines lack their cost
    costo_agrupado::CostoLineas costos;
    std::optional<std::string> ultima;  // latest VENTA date of the period; none with only AJUSTE lines
};

struct Mes {
    std::string mes;              // "YYYY-MM"
    std::optional<double> venta;  // rounded to cents (halves to even); none when no line has an amount
};

// One load. `vacio` alone when the company has no VENTA line at all.
struct DatosPanorama {
    bool vacio = false;
    double ventas = 0.0;
    std::optional<double> utilidad;      // none where the period's lines lack their cost
    costo_agrupado::CostoLineas costos;  // what the period's lines say of their cost
    std::int64_t documentos = 0;
    std::int64_t clientes = 0;
    std::optional<double> previo;  // none for the whole history
    std::vector<Mes> meses;
    std::vector<FilaVendedor> vendedores;   // at most 20
    std::vector<FilaCliente> clientes_top;  // at most 10
    std::int64_t oportunidades = 0;
    std::int64_t oportunidades_detectadas = 0;
    std::int64_t cuentas_priorizadas = 0;
    std::string fecha_corte;
    std::string fecha_ultima_venta;
    std::string fecha_inicio;
    // The period holds no sale or adjustment line (of the seller asked):
    // nothing of it is a figure, a ratio or a comparison.
    bool sin_ventas_periodo() const {
        return !vacio && meses.empty() && vendedores.empty() && documentos == 0 && ventas == 0.0;
    }
    // Such a period lies after the latest sale loaded (it has none loaded
    // yet), as opposed to one where the seller asked sold nothing.
    bool sin_ventas_cargadas() const { return fecha_ultima_venta.empty() || fecha_ultima_venta < fecha_inicio; }
};

// Period bounds: both ends included; `previo_*` empty for the whole history.
struct Ventana {
    Fecha inicio, fin;
    std::optional<Fecha> previo_inicio, previo_fin;
};

// The period of `dias` (-1 (any negative) month to date ending `hoy`, compared
// with the same days of the month before up to the latest sale, and with
// nothing while the month holds no sale; N > 0 the last N days ending at the
// latest sale; 0 from `primera` to the latest sale).
Ventana ventana_periodo(int dias, Fecha ultima_venta, Fecha primera, Fecha hoy);

// The figures of `empresa` for `dias` and `vendedor` ("TODOS" or empty for
// every seller). `hoy` is the local date unless given; `db_path` defaults to
// the commercial database. A missing file: ErrorArchivoNoEncontrado
// "No existe SQLite: " + absolute path; any database error ends the load.
DatosPanorama consultar(std::int64_t empresa, int dias, const std::string& vendedor,
                        std::optional<Fecha> hoy = std::nullopt,
                        const std::optional<std::filesystem::path>& db_path = std::nullopt);

}  // namespace core::servicios::panorama_integrado_v1

#pragma once
// Helpers shared by the RECUPERAR modules: medians, compensated sums, the
// fast cycle of already sorted purchase days, missing-value filling and the
// plain console table of the reports.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "core/motores/recuperar.hpp"

namespace SQLite {
class Database;
}
#include "core/plataforma/tabla.hpp"

namespace core::motores::recuperar::detalle {

// Compensated (Neumaier) running sum.
struct SumaCompensada {
    double s = 0, c = 0;
    void sumar(double x) {
        const double t = s + x;
        if (std::fabs(s) >= std::fabs(x)) c += (s - t) + x;
        else c += (x - t) + s;
        s = t;
    }
    double total() const { return s + c; }
};

// Median of v (mean of the two middle values for an even count); reorders v.
// v must not be empty.
inline double mediana(std::vector<double>& v) {
    const std::size_t n = v.size();
    const std::size_t m = n / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(m), v.end());
    const double b = v[m];
    if (n % 2 == 1) return b;
    const double a = *std::max_element(v.begin(), v.begin() + static_cast<long>(m));
    return (a + b) / 2;
}

// Purchase cycle of distinct dates in ascending order. `gaps` is scratch space.
CicloInfo ciclo_de_dias(std::span<const core::plataforma::Fecha> dias, core::plataforma::Fecha fecha_corte,
                        std::vector<double>& gaps);

// Purchase days of a group of lines and the summed amount of each day: the
// lines (fecha, amount) are sorted by date keeping their order within a day.
// `lineas` is reordered; `dias` and `totales` are overwritten.
void dias_y_totales(std::vector<std::pair<core::plataforma::Fecha, double>>& lineas,
                    std::vector<core::plataforma::Fecha>& dias, std::vector<double>& totales);

// The client cycle table from the lines of `datos` (fecha, cliente_id_orbel,
// venta_neta) whose `es_venta` is set. The attribute columns come from
// `atributos`: `datos` itself (each client's last-dated VENTA line) or a client
// master keyed by cliente_id_orbel. `fila_atributos` receives each client's
// last-dated VENTA line.
core::plataforma::Tabla ciclos_clientes(const core::plataforma::Tabla& datos, const core::plataforma::Mascara& es_venta,
                                        core::plataforma::Fecha fecha_corte, const core::plataforma::Tabla& atributos,
                                        std::vector<std::size_t>& fila_atributos);

// What a client run loads: the lines (fecha, cliente_id_orbel, venta_neta and
// es_venta, 1 where the movement kind is exactly "VENTA") and the client master
// with the operational portfolio state (cliente_id_orbel, id_cliente_origen,
// razon_social, vendedor, segmento, zona, estado_cartera_motor). Same rows and
// errors as cargar_datos, without repeating the client texts on every line.
struct LineasRun {
    core::plataforma::Tabla lineas;
    core::plataforma::Tabla clientes;
};
LineasRun cargar_lineas_run(std::int64_t empresa_id);

// A streaming read of engine lines by column position, without a text column
// per line: `fecha` parses ISO date texts on the fly (anything else is
// missing), `entero` keeps integers, `real` takes numbers and numeric texts
// (anything else, NaN included, is missing), `marca` is a boolean that is true
// only for the integer 1.
enum class Lectura { fecha, entero, real, marca };
struct ColumnaLectura {
    std::string nombre;
    Lectura tipo;
};
core::plataforma::Tabla leer_lineas(SQLite::Database& con, std::string_view sql, std::int64_t empresa_id,
                                    const std::vector<ColumnaLectura>& columnas);

// Missing values of a real column become `valor`.
void rellenar_reales(core::plataforma::Tabla& t, const std::string& columna, double valor);
// Missing values of an integer column become `valor`.
void rellenar_enteros(core::plataforma::Tabla& t, const std::string& columna, std::int64_t valor);

// A table of `filas` rows as aligned console text (missing cells as "NaN" for
// numbers and "None" otherwise), the columns given in order.
std::string texto_tabla(const core::plataforma::Tabla& t, const std::vector<std::string>& columnas,
                        std::size_t filas);

// Value counts of a text column ("valor: n" lines, most frequent first).
std::string texto_conteos(const core::plataforma::Tabla& t, const std::string& columna, const std::string& sangria);

}  // namespace core::motores::recuperar::detalle

#pragma once
// The two orientative closes of the results views: the monthly close (the
// monthly objectives reading of a month against its goal) and the annual
// orientative close (the cut's year completed with the mean of the same
// months of the complete years before it). Neither writes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/valor.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::cierre_orientativo_v1 {

using core::plataforma::Valor;

inline constexpr const char* VERSION = "DORVA_CIERRE_ORIENTATIVO_COMPARTIDO_V1_1_20261102";
inline constexpr const char* TIPO_MENSUAL = "RITMO_MENSUAL_OBJETIVOS";
inline constexpr const char* NOTA_MENSUAL =
    "Lectura mensual compartida con OBJETIVOS. El cierre orientativo es una extrapolación del ritmo comercial "
    "observado; no es el forecast estadístico de DORVA.";
inline constexpr const char* PREFIJO_NO_DISPONIBLE = "Cierre mensual no disponible: ";

// ---- Monthly close -----------------------------------------------------------------

// What the close reads of the monthly objectives reading of one month.
struct FocoObjetivos {
    std::optional<std::string> vendedor;
    std::optional<double> venta;
    std::optional<double> meta;
    std::optional<std::int64_t> nuevos;
    std::optional<double> meta_altas;
    std::optional<double> proyeccion;
    std::optional<double> ritmo_necesario;
    // The sale the goal is measured by (the sellers' holding it, for the
    // team); none: `venta`.
    std::optional<double> venta_evaluada;
    bool meta_parcial = false;  // the team's goal is held by only some of the sellers who sold
    // The month's state as the data calendar reads it (running, over and
    // loaded in part, closed), and how far its sales reach.
    core::servicios::calendario_datos::EstadoMes mes;
    bool mes_con_ventas = true;  // the month holds a sale loaded
};
struct ConsultaObjetivos {
    bool sin_ventas = false;
    std::optional<std::string> mes;
    std::optional<std::string> corte;
    std::optional<FocoObjetivos> foco;
};
// The objectives service's month reading: (path, company, month, seller).
// It raises ErrorValor "Mes invalido: AAAA-MM" for a malformed month and
// lets store errors through.
using ConsultarObjetivos = std::function<ConsultaObjetivos(const std::string& path, std::int64_t empresa,
                                                           const std::string& mes, const std::string& vendedor)>;

// The reading the close uses when its caller passes none: the monthly
// objectives service (objetivos_ritmo_v1::consultar). Emptied, the close
// reports the source as not loadable.
ConsultarObjetivos& fuente_objetivos();

struct CierreMensual {
    bool disponible = false;
    std::optional<std::string> mes;
    std::optional<std::string> corte;
    std::optional<std::string> vendedor;
    std::optional<double> venta;
    std::optional<double> meta;
    std::optional<double> avance_pct;
    std::optional<double> faltante;
    std::optional<double> excedente;
    std::optional<double> ritmo_necesario;
    std::optional<double> cierre;
    std::optional<std::int64_t> clientes_nuevos;
    std::optional<double> meta_clientes_nuevos;
    std::optional<std::string> tipo;
    std::string nota;
    std::string version = VERSION;
    // The month's compliance (the monthly objectives' record) when the close
    // is available: progress, shortfall and excess above are its figures.
    // While only some of the sellers who sold hold a goal, its sale is theirs
    // ("venta con meta"), `venta` staying the company's.
    std::optional<objetivos_ritmo_v1::Cumplimiento> cumplimiento;
    // The goal holders' sale while only some sellers hold a goal; none otherwise.
    std::optional<double> venta_con_meta() const {
        return cumplimiento && cumplimiento->parcial ? std::optional<double>(cumplimiento->venta) : std::nullopt;
    }
};

// Never raises for a missing month, a failing reading or a month without
// sales: each gives `disponible` false with its note. `consultar` replaces
// fuente_objetivos() (tests, callers holding their own reading).
CierreMensual calcular_cierre_mensual(const std::filesystem::path& db_path, std::int64_t empresa_id = 1,
                                      const std::optional<std::string>& mes = std::nullopt,
                                      const std::optional<std::string>& vendedor = std::string("TODOS"),
                                      const ConsultarObjetivos& consultar = {});

// ---- Annual orientative close ----------------------------------------------------------

struct MesEstimado {
    std::string mes;  // "YYYY-MM"
    double venta = 0.0;
};

inline constexpr const char* NOTA_ANUAL_SIN_CORTE =
    "Escenario anual no disponible: no existe un corte de ventas válido.";
inline constexpr const char* NOTA_ANUAL_SIN_REGLAS =
    "Escenario anual no disponible: requiere al menos un año calendario histórico completo y un corte de ventas "
    "de fin de mes.";

struct CierreAnual {
    bool disponible = false;
    std::optional<std::string> corte;  // ISO
    std::optional<double> real;
    std::optional<double> estimado;
    std::vector<MesEstimado> futuro;
    std::optional<double> cierre;
    std::optional<std::vector<int>> anios_referencia;  // absent only without a cut
    std::string nota;
    std::string version = VERSION;
};

// `corte`: a date text (its first ten characters read as ISO) or nothing; an
// unreadable or absent cut falls back to the company's latest VENTA day.
// Runs two read queries on `con`; store errors reach the caller. `meses`:
// the summed net sale of the VENTA and AJUSTE lines by "YYYY-MM" when the
// caller already holds it (historial_ventas), else read here.
CierreAnual calcular_cierre_orientativo(SQLite::Database& con, std::int64_t empresa_id = 1, const Valor& corte = {},
                                        const std::map<std::string, double>* meses = nullptr);

}  // namespace core::servicios::cierre_orientativo_v1

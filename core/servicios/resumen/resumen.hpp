#pragma once
// The commercial summary of the front page (RESUMEN): one read of the sales
// store for a period and the seller, client and category filters, with the
// period's indicators against the previous period of equal length, the
// rankings, the monthly trend, the team, the follow-up activity, the latest
// official forecast publication and the orientative close of the cut's month.
// Everything is read-only; company 1 only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/registro.hpp"
#include "core/servicios/reglas/costo_agrupado.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/seguimiento/seguimiento_panel.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/resultados/resultados.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::resumen {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using cierre_orientativo_v1::CierreMensual;

inline constexpr int ESPERA_COMERCIAL_MS = 12000;
inline constexpr int ESPERA_PRONOSTICO_MS = 8000;

inline constexpr const char* AVISO_SIN_BASE = "Todavía no hay una base de ventas local.";
inline constexpr const char* AVISO_SIN_TABLAS = "Faltan tablas comerciales; importa y valida un corte primero.";
inline constexpr const char* AVISO_SIN_VENTAS = "Aún no hay ventas clasificadas para esta empresa.";
// The period's notice where some of its lines lack their cost (where none
// carries one, costo_agrupado::AVISO_SIN_COSTO).
inline constexpr const char* AVISO_SIN_COSTOS = costo_agrupado::AVISO_PARCIAL;
inline constexpr const char* ERROR_RANGO_INVERTIDO = "La fecha inicial debe ser anterior o igual a la final.";
inline constexpr const char* ERROR_RANGO_TRAS_CORTE = "El período comienza después de la última venta registrada.";
inline constexpr const char* SIN_CATEGORIA = "SIN CATEGORÍA";
inline constexpr const char* NOTA_ACTIVIDAD =
    "Gestiones registradas en el rango de fechas; tareas abiertas del último corte disponible. Los filtros de "
    "vendedor, cliente y categoría no se aplican a tareas o asignaciones.";
inline constexpr const char* PREFIJO_ACTIVIDAD = "La actividad no está disponible: ";
inline constexpr const char* NOTA_PRONOSTICO =
    "Suma de productos con estimación disponible. No representa un total validado de ventas de la empresa.";
inline constexpr const char* PRONOSTICO_SIN_ARCHIVO = "Sin emisión oficial registrada todavía.";
inline constexpr const char* PRONOSTICO_SIN_PUBLICACION = "Sin emisión oficial publicada.";
inline constexpr const char* PREFIJO_PRONOSTICO = "No se pudo consultar la emisión oficial: ";

// The period code of the screen's selector: a count of days (0: the whole
// history) or one of the texts "mes", "trimestre", "anio", "fechas".
using Dias = std::variant<std::int64_t, std::string>;

// "30" -> 30, "mes" -> "mes": the code as the console writes it.
Dias dias_desde_texto(const std::string& texto);

// The commercial filters and the custom range; an empty text is no filter.
struct Filtros {
    std::string vendedor;
    std::string cliente;    // client id, compared as text
    std::string categoria;  // "SIN CATEGORÍA" stands for products without one
    std::string inicio;     // "yyyy-MM-dd", used only with `fin`
    std::string fin;
    bool comerciales() const { return !vendedor.empty() || !cliente.empty() || !categoria.empty(); }
};

// The indicators of one period under one condition.
struct Medida {
    double ventas = 0.0;
    std::int64_t clientes = 0;
    std::optional<double> ticket;
    std::optional<double> utilidad;
    std::optional<double> margen;
    costo_agrupado::CostoLineas costos;  // what the period's lines say of their cost
};
struct Kpis : Medida {
    std::int64_t nuevos = 0;
};

struct FilaCategoria {
    std::string nombre;
    double ventas = 0.0;
    double unidades = 0.0;
};
struct FilaCliente {
    std::string nombre;
    double ventas = 0.0;
};
struct FilaRentable {  // a client whose lines carry their cost
    std::string nombre;
    double utilidad = 0.0;
};
struct FilaProducto {
    std::string nombre;
    double unidades = 0.0;
    double ventas = 0.0;
};
struct FilaTendencia {
    std::string mes;  // "YYYY-MM"
    double venta = 0.0;
    // A month the period holds in part (it starts after the month's first
    // day, or its sales stop before the last one): its first and last days
    // in the period, "YYYY-MM-DD".
    std::optional<std::string> desde{}, hasta{};
};
struct FilaVendedor {
    std::string nombre;
    double venta = 0.0;
};
struct FilaResponsable {
    std::string nombre;
    std::int64_t asignadas = 0;
};

struct Equipo {
    std::vector<FilaVendedor> vendedores_ventas;  // at most 8, highest first
    std::vector<FilaResponsable> responsables;    // highest count first
    std::int64_t personas_ventas = 0;
    std::int64_t personas_asignadas = 0;
};

// Follow-up activity; when it could not be read only `nota` is set.
struct Actividad {
    std::optional<std::int64_t> actuales;
    std::optional<std::int64_t> abiertas;                       // the open cases (`ciclo_casos::contar_abiertos`)
    std::vector<std::pair<std::string, std::int64_t>> estados;  // by state text, ascending
    // The team's managements in the period (`gestion_previa::es_gestion`) and their distinct clients.
    std::optional<std::int64_t> gestiones;
    std::optional<std::int64_t> clientes_atendidos;
    // DORVA's own records in the period (its closures by an imported sale),
    // and the people's words on them: neither is the team's management.
    std::optional<std::int64_t> automaticas;
    std::optional<std::int64_t> palabras;
    std::optional<std::string> corte;
    std::optional<std::int64_t> asignaciones_actuales;  // absent without assignment table
    std::optional<std::int64_t> asignaciones_periodo;
    std::string nota;
};

// Latest official forecast publication; when there is none only `nota` is set.
struct PronosticoOficial {
    std::optional<std::string> mes;
    std::optional<std::string> estado;
    std::optional<std::string> fecha_emision;
    std::optional<double> importe;
    std::optional<double> unidades;
    std::optional<std::int64_t> con_importe;
    std::optional<std::int64_t> con_unidades;
    std::optional<std::int64_t> productos;
    std::optional<std::string> version;
    std::string nota;
    // The company's own estimate of units (the run's company row), which
    // PRONÓSTICO shows as "TOTAL EMPRESA"; never added to the products' sums.
    std::optional<double> unidades_empresa{};
};

struct OpcionCliente {
    std::int64_t id = 0;
    std::string nombre;
};
struct Opciones {
    std::vector<std::string> vendedores;
    std::vector<std::string> categorias;
    std::vector<OpcionCliente> clientes;
};

struct ResumenComercial {
    std::optional<std::string> fecha;  // the cut: latest VENTA day of company 1
    // On current data (`calendario_datos`), the days from the cut to today:
    // how old the data the running month is read from is.
    std::optional<std::int64_t> dias_desde_corte;
    std::optional<std::string> inicio;
    std::optional<std::string> fin;
    // The last day whose managements and assignments the activity counts,
    // when it is not `fin`: the cut's month to its last day, a span counted
    // back from the cut to the calendar's today (its sales end at `fin`).
    std::optional<std::string> gestiones_hasta;
    // The first day they count, when it is not `inicio`: a span of n days
    // back from the cut counts n days of managements back from today.
    std::optional<std::string> gestiones_desde;
    std::optional<Medida> anterior;
    std::optional<Kpis> kpis;
    std::vector<FilaCategoria> categorias;
    std::vector<FilaCliente> clientes;
    std::vector<FilaRentable> rentables;
    std::vector<FilaProducto> productos;
    std::vector<FilaTendencia> tendencia;
    std::string aviso;
    std::optional<Actividad> actividad;
    // The month close as the close service gives it; when the call failed,
    // `disponible` false with "Cierre mensual no disponible: " and the cause.
    // The month is the cut's (the month of the latest sale), whatever the
    // period: the month OBJETIVOS opens on.
    std::optional<CierreMensual> escenario;
    std::optional<Equipo> equipo;
    std::optional<PronosticoOficial> pronostico_oficial;
    std::optional<Opciones> opciones;
    bool filtros_activos = false;
    // No store, no commercial tables or no sale of the company yet: nothing to read.
    bool sin_ventas = false;
};

// What the read asks of other services; tests replace them.
struct Fuentes {
    std::function<seguimiento_panel::VistaSeguimiento(std::int64_t empresa_id)> seguimientos;
    std::function<CierreMensual(const std::filesystem::path& db, std::int64_t empresa_id, const std::string& mes,
                                const std::string& vendedor)>
        cierre;
    std::function<std::string()> mes_actual;  // "YYYY-MM" of the machine's clock
    static Fuentes predeterminadas();
};

// The condition on sales lines (alias v) of one period and the commercial
// filters, and its parameters; filter values are always bound, never written.
// `por_indice` adds the same period as a range on the stored date text
// ("v.fecha >= inicio AND v.fecha < the day after fin"), which lets SQLite
// read a short period through the (empresa_id, fecha) index; the store keeps
// dates as ISO text, so the rows are the same.
std::pair<std::string, std::vector<Valor>> periodo_condicion(const std::string& inicio, const std::string& fin,
                                                             const Filtros& filtros = {}, bool por_indice = false);

// Every row of one statement with its parameters, as records keyed by column.
std::vector<Registro> consulta_tabla(SQLite::Database& conexion, const std::string& sql,
                                     const std::vector<Valor>& parametros);

// The measure of one condition (see periodo_condicion).
Medida medir(SQLite::Database& conexion, const std::string& cadena_where, const std::vector<Valor>& params);

// The period read for a code and the filters, given the cut and the first
// sale or adjustment day. Raises ErrorValor for a bad custom range.
std::pair<Fecha, Fecha> resolver_periodo(const Dias& dias, const Filtros& filtros, Fecha corte,
                                         std::optional<Fecha> primera);
// The previous period of equal length, ending the day before `inicio`.
std::pair<Fecha, Fecha> periodo_anterior(Fecha inicio, Fecha fin);

// The activity figures of a follow-up view over a period (ISO texts);
// the assignment counts are left to the caller. With `calendario` each
// record falls on its day of the sales' calendar (a past export's period
// holds the managements made between its loads); without, on its clock day.
// With `hoy`, the tasks are counted by the state the board shows them in: an
// open one whose next management is before `hoy` is "VENCIDA", so a state
// the strip and the board count too ("POSPUESTO") is their number.
Actividad medir_actividad(const seguimiento_panel::VistaSeguimiento& vista, const std::string& inicio,
                          const std::string& fin, const calendario_datos::CalendarioDatos* calendario = nullptr,
                          std::optional<Fecha> hoy = std::nullopt);

// The company's open cases (ciclo_casos::casos_abiertos) in the store of the
// application folder, the count the team block shows (0 without a store), and
// the clients they belong to: a client can hold two open cases (its principal
// one and one being worked that the run does not list).
struct Abiertos {
    std::int64_t casos = 0;
    std::int64_t clientes = 0;
};
Abiertos abiertos(std::int64_t empresa_id);

// The whole read (the commercial store of the application folder).
ResumenComercial leer_resumen(const Dias& dias, const Filtros& filtros = {},
                              const Fuentes& fuentes = Fuentes::predeterminadas());

// Console report of a summary record.
void imprimir_resumen(const ResumenComercial& r);

}  // namespace core::servicios::resumen

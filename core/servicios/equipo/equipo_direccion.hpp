#pragma once
// Monthly seller goals typed by managers (an append-only event log) and the
// direction analysis of one month: each seller's net sales against the goal
// in force, the alerts about goals, unassigned opportunities and follow-ups,
// and the concrete priorities. Goals are read through the one reader of the
// objectives service (`objetivos_ritmo_v1::metas`), so a goal set or withdrawn
// from the objectives tab and from the goals tab is the same goal.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/plataforma/fechas.hpp"
#include "core/plataforma/valor.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"

namespace SQLite {
class Database;
}

namespace core::servicios::equipo_direccion_v2 {

using core::plataforma::Fecha;
using core::plataforma::Registro;
using core::plataforma::Valor;
using equipo_gerencial::ModeloEquipo;

inline constexpr const char* VERSION = "ORBEL_DIRECCION_V2_1";

// ---- Monthly seller goals ----------------------------------------------------

// Creates equipo_metas_eventos and its index when missing. Commits nothing.
bool migrar_metas(SQLite::Database& con);

// `mes` when it is "AAAA-MM"; ErrorValor "El mes debe tener formato AAAA-MM." otherwise.
std::string _mes(const std::optional<std::string>& mes);

bool definir_meta(std::int64_t empresa_id, const std::optional<std::string>& vendedor,
                  const std::optional<std::string>& mes, const Valor& meta, const std::string& nota = "",
                  const std::optional<std::filesystem::path>& db_path = std::nullopt);
bool retirar_meta(std::int64_t empresa_id, const std::optional<std::string>& vendedor,
                  const std::optional<std::string>& mes, const std::string& nota = "",
                  const std::optional<std::filesystem::path>& db_path = std::nullopt);
// The shared validation and write of one event ("DEFINIR" or "RETIRAR").
bool _registrar(std::int64_t empresa_id, const std::optional<std::string>& vendedor,
                const std::optional<std::string>& mes, const Valor& meta, const std::string& accion,
                const std::string& nota, const std::optional<std::filesystem::path>& db_path = std::nullopt);

struct EventoMeta {
    std::string fecha_registro;
    std::string accion;
    std::optional<double> meta;  // nothing for RETIRAR
    std::optional<std::string> nota;
};

// The sales-goal events of a seller and month, newest first.
std::vector<EventoMeta> historial_metas(std::int64_t empresa_id, const std::string& vendedor, const std::string& mes,
                                        const std::optional<std::filesystem::path>& db_path = std::nullopt);

// ---- Direction analysis --------------------------------------------------------

struct FilaMeta {
    std::string vendedor;
    std::optional<double> venta;
    std::optional<double> meta;
    std::optional<double> avance;
    std::optional<double> brecha;
    std::string estado;
};

struct Alerta {
    std::string tipo;
    std::int64_t cantidad = 0;
    std::string detalle;
    std::string accion;
};

struct Prioridad {
    std::string prioridad;
    Valor cliente;
    Valor responsable;
    Valor familia;
    Valor detalle;
    Valor score;
    Valor referencia;
    Valor oportunidad_id;
};

struct ResumenDireccion {
    std::int64_t oportunidades_sin_asignar = 0;
    std::int64_t gestiones_vencidas = 0;
    std::int64_t gestiones_sin_fecha = 0;
    std::int64_t metas_registradas = 0;
    std::int64_t vendedores_historicos = 0;
    std::int64_t con_meta_no_alcanzada = 0;
    std::optional<std::int64_t> corte_antiguedad_dias;
};

inline constexpr const char* AVISO_SIN_VENTAS_DIRECCION = "Sin ventas clasificadas para analizar.";

// The early form (no sales end in the model) has `aviso` set and everything
// else empty.
struct AnalisisDireccion {
    std::optional<std::string> aviso;
    std::string mes_objetivo;
    std::vector<std::string> meses;
    std::vector<FilaMeta> metas;
    std::vector<Alerta> alertas;
    std::vector<Prioridad> prioridades;
    std::string fecha_corte_ventas;
    bool mes_sin_datos = false;
    ResumenDireccion resumen;
    // The team's compliance: the goal holders' sale against the sum of their
    // goals, with the month's state (`equipo.mes`).
    objetivos_ritmo_v1::Cumplimiento equipo;
};

// ---- DIRECCIÓN's signals ----------------------------------------------------

// One row of DIRECCIÓN's signal table: an engine family ("VIZAZIZO",
// "RECUPERAR", "CRECER", "ANTICIPAR", "PRIORIZAR") or a gap ("SIN
// RESPONSABLE", "SIN PRÓXIMA FECHA", "GESTIÓN VENCIDA"), and the positions of
// the cases it counts.
struct SenalCasos {
    std::string clave;
    std::vector<std::size_t> casos;
};
// The signals of `casos`, the open cases (one row each, as
// `equipo_gerencial::posiciones_casos_abiertos` gives them: AGENDA lists one
// record per open case): the families in that order, then the gaps, each only
// with a case. A case counts in its family's row and in at most one gap: no
// owner; an owner and no next date; an owner and a next date (its first ten
// characters) before `hoy` ("AAAA-MM-DD"). AGENDA, opened from a row, lists
// exactly its cases.
std::vector<SenalCasos> senales_de_casos(const std::vector<const Registro*>& casos, const std::string& hoy);

// `mes_objetivo`: "AUTO"/nothing for the month of the latest sale, else "AAAA-MM".
// `hoy`: nothing for the local date.
AnalisisDireccion analisis_direccion(std::int64_t empresa_id, const ModeloEquipo& datos,
                                     const std::optional<std::string>& mes_objetivo = std::string("AUTO"),
                                     const std::optional<std::filesystem::path>& db_path = std::nullopt,
                                     std::optional<Fecha> hoy = std::nullopt);
AnalisisDireccion analisis_direccion(equipo_gerencial::LecturaEquipo& lectura, std::int64_t empresa_id,
                                     const ModeloEquipo& datos, const std::optional<std::string>& mes_objetivo,
                                     std::optional<Fecha> hoy = std::nullopt);

// First and last day of a valid month, as ISO texts.
std::pair<std::string, std::string> _primero_y_ultimo(const std::string& mes);

}  // namespace core::servicios::equipo_direccion_v2

#pragma once
// One load of the team screen: the team summary of a period and seller, its
// three explanation layers and the direction analysis of the whole team, all
// read through one read-only connection inside one read transaction, so that
// an import committed meanwhile never mixes two data states in one load.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/plataforma/fechas.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"

namespace core::servicios::equipo_consulta {

using core::plataforma::Fecha;
using equipo_direccion_v2::AnalisisDireccion;
using equipo_gerencial::LecturaEquipo;
using equipo_gerencial::ModeloEquipo;

struct Consulta {
    std::int64_t empresa_id = 1;
    std::int64_t dias = 90;                         // -1 month of the latest sale, 0 whole history
    std::optional<std::string> vendedor = "TODOS";  // a seller label, or TODOS / nothing
    std::optional<std::string> mes_objetivo = "AUTO";
    std::optional<Fecha> hoy;  // nothing: the local date
};

// What one load delivers: the enriched model of the chosen seller and the
// direction analysis, always over the whole team.
struct DatosEquipo {
    ModeloEquipo modelo;
    AnalisisDireccion direccion;
};

// The steps of a load, each reading through the load's connection.
struct Pasos {
    std::function<ModeloEquipo(LecturaEquipo&, std::int64_t, std::int64_t, const std::optional<std::string>&)> resumen;
    std::function<ModeloEquipo(LecturaEquipo&, std::int64_t, const ModeloEquipo&)> v3, v32, v33;
    std::function<AnalisisDireccion(LecturaEquipo&, std::int64_t, const ModeloEquipo&,
                                    const std::optional<std::string>&, std::optional<Fecha>)>
        direccion;
    static Pasos predeterminados();
};

// In order: the summary for the seller, the V3, V3.2 and V3.3 layers on it,
// then the direction analysis on the same model for all sellers. For a named
// seller the direction runs right after the summary, on the summary not yet
// enriched: the seller narrows only its client list, which the direction does
// not read, so the period's lines are read once. Errors propagate; nothing
// partial is returned.
DatosEquipo consultar_equipo(const Consulta& consulta,
                             const std::optional<std::filesystem::path>& db_path = std::nullopt);
DatosEquipo consultar_equipo(const Consulta& consulta, const Pasos& pasos,
                             const std::optional<std::filesystem::path>& db_path = std::nullopt);

}  // namespace core::servicios::equipo_consulta

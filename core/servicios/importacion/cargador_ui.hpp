#pragma once
// The interface's import commit: stores one validated sales file as one load
// in one "BEGIN IMMEDIATE" transaction, checks the stored count afterwards
// and marks the load's analysis pending.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/entrada/calidad_datos_celdas.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/tabla_celdas.hpp"
#include "core/servicios/evolucion/orquestador_evolucion_pendiente.hpp"

namespace core::cargador_ui {

// "COMPLETADA": a new load; "DUPLICADO": the file is already a completed load
// (then only carga_id, nombre_archivo and fecha_carga hold values).
struct ResultadoImportacion {
    std::string estado;
    std::int64_t carga_id = 0;
    // DUPLICADO
    std::string nombre_archivo;
    std::optional<std::string> fecha_carga;
    // COMPLETADA
    std::string tipo_carga;
    std::int64_t filas_archivo = 0;
    std::int64_t filas_preparadas = 0;
    std::int64_t filas_insertadas = 0;
    std::int64_t filas_excluidas = 0;
    std::int64_t filas_duplicadas = 0;
    std::int64_t filas_sin_fecha = 0;  // importable lines not stored for lack of a date
    std::int64_t lineas_venta = 0;
    std::int64_t lineas_ajuste = 0;
    std::int64_t clientes = 0;
    std::int64_t productos = 0;
    std::optional<std::string> fecha_minima;
    std::optional<std::string> fecha_maxima;
    double venta_neta = 0.0;
    std::optional<double> venta_con_impuestos;  // missing when the load stored none
    servicios::orquestador_evolucion_v1::MarcaPendiente analisis_evolucion;
    std::vector<std::string> advertencias;  // texts for the user (lines not stored and why)
    // New lines that match stored lines but for how names or codes are written.
    std::int64_t lineas_reescritas = 0;
    // Earlier loads whose analysis was finished before this commit, and the
    // earlier load this one waits for (with why), when one could not be
    // (`importar_en_orden`).
    std::vector<std::int64_t> cargas_anteriores;
    std::optional<std::int64_t> carga_pendiente;
    std::string motivo_pendiente;
};

// The record with its keys in order: DUPLICADO gives exactly estado,
// carga_id, nombre_archivo, fecha_carga; COMPLETADA gives estado, carga_id,
// tipo_carga, the counts, the stored period and amounts, analisis_evolucion
// and advertencias.
nlohmann::ordered_json a_json(const ResultadoImportacion& r);

// The validation's refusal of a file that adds nothing, before any write:
// ErrorValor with the user's message when the classified table has no
// importable line, or when every importable line is already stored (read
// from the store as it stands; nothing to compare with without a store). A
// file whose digest `hash` is a completed load passes: the commit reports it
// as the file already loaded. Otherwise it says how many new lines match
// stored lines but for how names or codes are written (a re-export of a
// loaded period written otherwise), with the notice the validation shows and
// the commit asks about ("" for none).
struct RevisionCargaNueva {
    std::int64_t lineas_reescritas = 0;
    std::string aviso;
};
RevisionCargaNueva comprobar_carga_nueva(const core::plataforma::TablaCeldas& clasificado,
                                         const std::string& hash = "");

// Commits `datos_clasificados` (the classified table of the validation step,
// carrying "calidad_datos_v3") as one load of the single company, keeping
// the readings `lecturas` holds for the company (validador::Validacion::lecturas;
// a column still waiting for the user's choice is refused). Refusals
// raise ErrorValor (or DemoProtegida) with the user's message and leave the
// base as it was; errors after the commit leave the load stored.
ResultadoImportacion importar_desde_interfaz(const std::filesystem::path& ruta_archivo,
                                             const std::string& nombre_empresa,
                                             const core::mapeador::Propuestas& propuestas_finales,
                                             core::plataforma::TablaCeldas datos_clasificados,
                                             const core::calidad_datos_v3::LecturasCarga& lecturas,
                                             const std::optional<std::string>& hash_validado = std::nullopt);

// The window's commit: `importar_desde_interfaz` after the earlier loads
// still waiting for their analysis were finished first, in order
// (`orquestador_evolucion_v1::terminar_antes_de_cargar`, the rule the
// console's import follows too), which fills `cargas_anteriores`,
// `carga_pendiente` and `motivo_pendiente`. An error of that step (a failed
// check, a list of waiting loads that cannot be read) raises before
// anything is stored.
ResultadoImportacion importar_en_orden(const std::filesystem::path& ruta_archivo, const std::string& nombre_empresa,
                                       const core::mapeador::Propuestas& propuestas_finales,
                                       core::plataforma::TablaCeldas datos_clasificados,
                                       const core::calidad_datos_v3::LecturasCarga& lecturas,
                                       const std::optional<std::string>& hash_validado = std::nullopt);

}  // namespace core::cargador_ui

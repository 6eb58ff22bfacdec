#pragma once
// The services of the window's import flow: the Demo gate, the file's digest,
// inspection, mapping proposal, the user's choices, reading, validation and
// the commit. Each is a replaceable function so that tests run the flow
// without real files; `predeterminados()` gives the program's own.
#include "core/servicios/importacion/cargador_ui.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/tabla_celdas.hpp"
#include "core/entrada/validador.hpp"
#include "ui/contratos_pantallas.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

using InformacionArchivoPtr = std::shared_ptr<const core::lector::InformacionArchivo>;
// The proposals are one record that the user's choices complete in place.
using PropuestasPtr = std::shared_ptr<core::mapeador::Propuestas>;
using TablaPtr = std::shared_ptr<const core::plataforma::TablaCeldas>;

// The user's readings of a file's columns, by field ("fecha" -> mes_primero).
using Elecciones = core::calidad_datos_v3::LecturasCampo;
// What the validated file leaves to its commit (core::validador::Validacion::lecturas).
using LecturasPtr = std::shared_ptr<const core::calidad_datos_v3::LecturasCarga>;

// The values of the validation step, kept and passed on as they are.
struct ResultadoValidacion {
    std::shared_ptr<const core::validador::ResumenValidacion> resumen;
    std::shared_ptr<const std::vector<core::validador::FilaMovimientos>> movimientos;
    TablaPtr clasificados;
    LecturasPtr lecturas;
};

struct ServiciosImportacion {
    std::function<void(const std::string& ruta)> comprobar_archivo;    // Demo gate; raises its refusal
    std::function<std::string(const std::string& ruta)> hash_archivo;  // SHA-256 hex
    std::function<InformacionArchivoPtr(const std::string& ruta)> inspeccionar_archivo;
    // From the file's columns and sample rows.
    std::function<PropuestasPtr(const core::lector::InformacionArchivo& informacion)> proponer_mapeo;
    // Writes the choices into the proposals and returns them.
    std::function<PropuestasPtr(PropuestasPtr propuestas, const ui::MapeoUsuario& ajustes)> aplicar_ajustes_usuario;
    std::function<TablaPtr(const std::string& ruta)> leer_datos;  // whole file, first sheet
    // `elecciones`: the readings the user chose for the file's columns
    // ({field: reading}, always obeyed); the company's kept readings weigh in too.
    std::function<ResultadoValidacion(const core::plataforma::TablaCeldas& datos,
                                      const core::mapeador::Propuestas& propuestas, const Elecciones& elecciones)>
        preparar_validacion;
    // Refuses (ErrorValor) when the proposals or the classified table are missing.
    // After validation: raises when the file adds nothing to the store (no
    // importable line, or all its lines stored already); a file already
    // loaded as it is (same digest) passes, for the commit to say so. Says
    // how many new lines match stored lines but for their spelling, with the
    // notice the validation shows.
    std::function<core::cargador_ui::RevisionCargaNueva(const core::plataforma::TablaCeldas& clasificado,
                                                        const std::string& hash)>
        comprobar_carga_nueva;
    // Refuses (ErrorValor) a file whose readings are missing or wait for the user's choice.
    std::function<core::cargador_ui::ResultadoImportacion(
        const std::string& ruta, const std::string& nombre_empresa, const PropuestasPtr& propuestas,
        const TablaPtr& clasificados, const LecturasPtr& lecturas, const std::string& hash_validado)>
        importar_desde_interfaz;

    static ServiciosImportacion predeterminados();
};

}  // namespace app

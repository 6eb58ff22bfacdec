/*
 * Stores a classified sales table as one load and reports the outcome in a single record, which
 * can be turned into ordered JSON. The confirmation object carries the work: it first answers
 * whether the file is already loaded, then saves the table, and only after that is the analysis
 * marked pending. The ordered import wraps this path, taking the turn of the loads and finishing
 * earlier analyses before it. The check of a new load is a separate step that stores nothing and
 * uses the same notice text for rewritten lines.
 */
#include "core/servicios/importacion/cargador_ui.hpp"

#include "core/entrada/importador.hpp"
#include "core/entrada/importador_confirmacion.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"

namespace core::cargador_ui {

namespace imp = core::importador;

// Which keys are written depends on estado alone. The earlier-load fields and lineas_reescritas
// are left out; rewritten lines show up only through their text in advertencias.
nlohmann::ordered_json a_json(const ResultadoImportacion& r) {
    nlohmann::ordered_json j;
    auto texto_o_nulo = [](const std::optional<std::string>& v) {
        // A missing value is written as null, so the key is present either way.
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    j["estado"] = r.estado;
    j["carga_id"] = r.carga_id;
    if (r.estado == "DUPLICADO") {
        j["nombre_archivo"] = r.nombre_archivo;
        j["fecha_carga"] = texto_o_nulo(r.fecha_carga);
        return j;
    }
    j["tipo_carga"] = r.tipo_carga;
    j["filas_archivo"] = r.filas_archivo;
    j["filas_preparadas"] = r.filas_preparadas;
    j["filas_insertadas"] = r.filas_insertadas;
    j["filas_excluidas"] = r.filas_excluidas;
    j["filas_duplicadas"] = r.filas_duplicadas;
    j["filas_sin_fecha"] = r.filas_sin_fecha;
    j["lineas_venta"] = r.lineas_venta;
    j["lineas_ajuste"] = r.lineas_ajuste;
    j["clientes"] = r.clientes;
    j["productos"] = r.productos;
    j["fecha_minima"] = texto_o_nulo(r.fecha_minima);
    j["fecha_maxima"] = texto_o_nulo(r.fecha_maxima);
    j["venta_neta"] = r.venta_neta;
    j["venta_con_impuestos"] =
        r.venta_con_impuestos ? nlohmann::ordered_json(*r.venta_con_impuestos) : nlohmann::ordered_json();
    j["analisis_evolucion"] = servicios::orquestador_evolucion_v1::a_json(r.analisis_evolucion);
    j["advertencias"] = r.advertencias;
    return j;
}

// Runs the duplicate check, the save and the pending mark in that order, then copies the stored
// figures into the result. A duplicate returns early, with nothing saved or marked.
ResultadoImportacion importar_desde_interfaz(const std::filesystem::path& ruta_archivo,
                                             const std::string& nombre_empresa,
                                             const core::mapeador::Propuestas& propuestas_finales,
                                             core::plataforma::TablaCeldas datos_clasificados,
                                             const core::calidad_datos_v3::LecturasCarga& lecturas,
                                             const std::optional<std::string>& hash_validado) {
    const auto ruta = std::filesystem::weakly_canonical(std::filesystem::absolute(ruta_archivo));
    imp::ConfirmacionCarga confirmacion(imp::Via::interfaz, ruta, nombre_empresa, hash_validado);
    ResultadoImportacion r;
    if (const auto& existente = confirmacion.duplicado()) {
        r.estado = "DUPLICADO";
        r.carga_id = existente->carga_id;
        r.nombre_archivo = existente->nombre_archivo;
        r.fecha_carga = existente->fecha_carga;
        return r;
    }
    // Counted here because the table is moved into the save below and must not be read after that.
    const auto filas_archivo = static_cast<std::int64_t>(datos_clasificados.filas());
    // The lambda is called at once, which lets the load be const although it is produced inside a
    // try block.
    const imp::CargaConfirmada carga = [&] {
        try {
            return confirmacion.guardar(std::move(datos_clasificados), propuestas_finales, filas_archivo, lecturas);
        } catch (const std::exception& e) {
            // Before the commit nothing is stored: a damaged store is said so.
            if (!confirmacion.carga_confirmada()) confirmacion.exigir_base_sana(e);
            // The original error goes on unchanged when the load was already committed, or when
            // the store check returns without raising its own.
            throw;
        }
    }();

    // Needs the ids the save returned, so it can only follow the commit; an error here reaches the
    // caller with the sales already stored.
    r.analisis_evolucion =
        servicios::orquestador_evolucion_v1::marcar_analisis_pendiente(carga.empresa_id, carga.carga_id);
    r.estado = "COMPLETADA";
    r.carga_id = carga.carga_id;
    r.tipo_carga = carga.tipo_carga;
    r.filas_archivo = carga.filas_archivo;
    r.filas_preparadas = carga.ventas.filas_preparadas;
    r.filas_insertadas = carga.ventas.filas_insertadas;
    r.filas_excluidas = carga.filas_excluidas;
    r.filas_duplicadas = carga.ventas.filas_duplicadas;
    r.filas_sin_fecha = carga.ventas.filas_sin_fecha;
    // A figure the stored load lacks is shown as 0 here and in the two like it, whereas
    // venta_con_impuestos stays empty so that absence can be told from zero.
    r.lineas_venta = carga.fila.lineas_venta.value_or(0);
    r.lineas_ajuste = carga.fila.lineas_ajuste.value_or(0);
    r.clientes = carga.fila.clientes;
    r.productos = carga.fila.productos;
    r.fecha_minima = carga.fila.fecha_minima;
    r.fecha_maxima = carga.fila.fecha_maxima;
    r.venta_neta = carga.fila.venta_neta.value_or(0.0);
    r.venta_con_impuestos = carga.fila.venta_con_impuestos;
    r.advertencias = carga.avisos_lectura;
    // An empty text means there is nothing to tell the user, so no blank warning is added.
    if (const std::string aviso =
            imp::detalle::aviso_sin_fecha(carga.ventas.filas_sin_fecha, carga.filas_fecha_ilegible);
        !aviso.empty()) {
        r.advertencias.push_back(aviso);
    }
    r.lineas_reescritas = carga.lineas_reescritas;
    if (const std::string aviso = imp::detalle::aviso_lineas_reescritas(carga.lineas_reescritas, true);
        !aviso.empty()) {
        r.advertencias.push_back(aviso);
    }
    return r;
}

// Wraps the plain import with the turn of the loads and the earlier analyses, then adds what
// became of those earlier loads to its result.
ResultadoImportacion importar_en_orden(const std::filesystem::path& ruta_archivo, const std::string& nombre_empresa,
                                       const core::mapeador::Propuestas& propuestas_finales,
                                       core::plataforma::TablaCeldas datos_clasificados,
                                       const core::calidad_datos_v3::LecturasCarga& lecturas,
                                       const std::optional<std::string>& hash_validado) {
    // Earlier loads first (the rule of every road that commits a load), and
    // no other process commits or analyses a load until this one is stored:
    // its analysis, started next, finds the store as this commit left it or
    // its load analysed already by the process that took the turn meanwhile.
    namespace orq = servicios::orquestador_evolucion_v1;
    // A named local, so the turn lasts until the function returns, through both the earlier
    // analyses and this commit.
    const servicios::analisis_pendiente::TurnoCargas turno;
    orq::CargasAnteriores anteriores = orq::terminar_antes_de_cargar();
    ResultadoImportacion r = importar_desde_interfaz(ruta_archivo, nombre_empresa, propuestas_finales,
                                                     std::move(datos_clasificados), lecturas, hash_validado);
    // These three are filled for a DUPLICADO result too, since the earlier loads were dealt with
    // before the file was checked.
    r.cargas_anteriores = std::move(anteriores.terminadas);
    r.carga_pendiente = anteriores.pendiente;
    r.motivo_pendiente = std::move(anteriores.motivo);
    return r;
}

// The count comes first because the notice is built from it; a refusal raised while counting
// leaves no result at all. The false passed here, against true after the save, selects the wording
// for lines not yet stored.
RevisionCargaNueva comprobar_carga_nueva(const core::plataforma::TablaCeldas& clasificado, const std::string& hash) {
    RevisionCargaNueva r;
    r.lineas_reescritas = core::importador::detalle::comprobar_carga_nueva(clasificado, hash);
    r.aviso = core::importador::detalle::aviso_lineas_reescritas(r.lineas_reescritas, false);
    return r;
}

}  // namespace core::cargador_ui

/*
 * Stores a classified sales table as one load in SQLite and reports what was stored.
 * importar_desde_interfaz checks the file and brings the database up to date, then does its
 * writing in one immediate transaction: company, mappings, clients and products, load row, sales,
 * quality record and demo record. File digests and row counts are compared along the way, and a
 * mismatch before the commit discards everything. After the commit it reads the load back, marks
 * its analysis as pending and fills the result that a_json turns into JSON.
 */
#include "core/cargador_ui.hpp"

#include "core/bootstrap_bd.hpp"
#include "core/calidad_datos_v3.hpp"
#include "core/database.hpp"
#include "core/demo_lifecycle.hpp"
#include "core/importador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/sqlite_context.hpp"

namespace core::cargador_ui {

namespace imp = core::importador;
using core::plataforma::ErrorValor;
using core::plataforma::miles_entero;

nlohmann::ordered_json a_json(const ResultadoImportacion& r) {
    nlohmann::ordered_json j;
    // A missing date still gets its key, with null as the value.
    auto texto_o_nulo = [](const std::optional<std::string>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    j["estado"] = r.estado;
    j["carga_id"] = r.carga_id;
    // A repeated file has no counts of its own, so the answer ends after four keys that describe
    // the earlier load.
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
    j["venta_con_impuestos"] = r.venta_con_impuestos;
    j["analisis_evolucion"] = servicios::orquestador_evolucion_v1::a_json(r.analisis_evolucion);
    j["advertencias"] = r.advertencias;
    return j;
}

ResultadoImportacion importar_desde_interfaz(const std::filesystem::path& ruta_archivo, const std::string& nombre_empresa,
                                             const core::mapeador::Propuestas& propuestas_finales,
                                             core::plataforma::TablaCeldas datos_clasificados,
                                             const std::optional<std::string>& hash_validado) {
    // Before the transaction.
    const auto ruta = std::filesystem::weakly_canonical(std::filesystem::absolute(ruta_archivo));
    // The digest from validation is optional; without it this comparison is skipped. It sits
    // before the bootstrap, so a changed file stops the import before the database is touched.
    if (hash_validado && imp::calcular_hash_archivo(ruta) != *hash_validado) {
        throw ErrorValor("El archivo cambió después de validarlo. Selecciónalo nuevamente; no se guardó información.");
    }
    demo_lifecycle::comprobar_archivo(ruta);
    (void)bootstrap_bd::asegurar_base_actual();
    // Opened after the bootstrap, so the connection meets the current schema.
    SQLite::Database conexion = database::conectar();
    imp::detalle::preparar_conexion_importacion(conexion);

    // One transaction: anything raised before the commit rolls it back (the
    // guard's destructor) and the connection closes with this frame.
    sqlite_context::Transaccion transaccion(conexion, sqlite_context::Transaccion::Modo::inmediata);
    // Taken again now that the write lock is held, because the file may have changed since the
    // first comparison. This digest serves the duplicate search, the load row and the final
    // comparison.
    const std::string digest_previo = imp::calcular_hash_archivo(ruta);
    (void)demo_lifecycle::comprobar_importacion(conexion, digest_previo);
    const std::int64_t empresa_id = imp::obtener_o_crear_empresa(conexion, nombre_empresa);
    imp::detalle::marcar("empresa");
    const std::string& hash_archivo = digest_previo;  // the file is read once for its digest under the lock

    // The search is per company: the digest is looked up together with empresa_id.
    if (auto existente = imp::buscar_archivo_duplicado(conexion, empresa_id, hash_archivo)) {
        // Ends the transaction without keeping any of its writes; the result then points to the
        // load already stored.
        transaccion.deshacer();
        ResultadoImportacion r;
        r.estado = "DUPLICADO";
        r.carga_id = existente->carga_id;
        r.nombre_archivo = existente->nombre_archivo;
        r.fecha_carga = existente->fecha_carga;
        return r;
    }

    // What needs every line is taken first; the table then becomes the
    // importable rows, with their source row numbers.
    const std::int64_t filas_archivo = static_cast<std::int64_t>(datos_clasificados.filas());
    const std::int64_t filas_excluidas = imp::detalle::contar_tratamiento(datos_clasificados, "EXCLUIR");
    const std::int64_t filas_revisar = imp::detalle::contar_tratamiento(datos_clasificados, "REVISAR");
    // One undecided line is enough to stop the whole import.
    if (filas_revisar > 0) {
        throw ErrorValor("Existen " + miles_entero(filas_revisar) + " líneas pendientes de clasificación.");
    }
    const auto [fecha_minima, fecha_maxima] = imp::detalle::periodo(datos_clasificados);
    const auto atributo = datos_clasificados.atributos.find("calidad_datos_v3");
    // Copied out before the table is moved away. When the attribute is absent this stays null, and
    // registrar_calidad then stores nothing.
    const nlohmann::ordered_json calidad =
        atributo == datos_clasificados.atributos.end() ? nlohmann::ordered_json() : atributo->second;
    const std::int64_t esperado = filas_archivo - filas_excluidas;
    const std::int64_t importables_contadas = imp::detalle::contar_tratamiento(datos_clasificados, "VENTA") +
                                              imp::detalle::contar_tratamiento(datos_clasificados, "AJUSTE");
    // Catches lines whose treatment is none of the known ones. With 100 lines and 5 excluded, 95
    // must be VENTA or AJUSTE; 94 would mean that one line was about to vanish unnoticed.
    if (importables_contadas != esperado) {
        throw ErrorValor("La cantidad de registros importables no coincide con la validación previa. Esperados: " +
                         miles_entero(esperado) + ". Preparados: " + miles_entero(importables_contadas) + ".");
    }

    imp::guardar_mapeos(conexion, empresa_id, propuestas_finales);
    // Works on the full table, excluded lines included, so it has to come before the move below.
    imp::guardar_config_movimientos(conexion, empresa_id, datos_clasificados);
    imp::detalle::marcar("mapeos");

    // datos_clasificados is moved from here and must not be read again; the totals above were
    // taken for that reason.
    core::plataforma::TablaCeldas importables = imp::detalle::seleccionar_importables(std::move(datos_clasificados));
    std::int64_t filas_preparadas = static_cast<std::int64_t>(importables.filas());

    // The keys are created first, and the fingerprints are added to the table that already has
    // them.
    importables = imp::crear_huellas(imp::crear_claves(std::move(importables)));
    // Clients and products are stored before the sales because guardar_ventas needs both maps.
    const imp::Mapa mapa_clientes = imp::guardar_clientes(conexion, empresa_id, imp::construir_clientes(importables));
    const imp::Mapa mapa_productos = imp::guardar_productos(conexion, empresa_id, imp::construir_productos(importables));
    imp::detalle::marcar("maestros");

    const std::string tipo_carga = imp::obtener_tipo_carga(conexion, empresa_id);
    // The load row is inserted before the sales, which need its id; its inserted and duplicate
    // counts are filled in later by completar_carga.
    const std::int64_t carga_id =
        imp::detalle::insertar_carga(conexion, empresa_id, ruta.filename().string(), hash_archivo, fecha_minima,
                                     fecha_maxima, filas_archivo, filas_excluidas, tipo_carga);
    imp::detalle::marcar("carga");

    const imp::ResultadoVentas ventas =
        imp::guardar_ventas(conexion, empresa_id, carga_id, std::move(importables), mapa_clientes, mapa_productos);
    filas_preparadas = ventas.filas_preparadas;
    imp::detalle::marcar("ventas");
    // Each prepared row must be inserted, a duplicate or undated: 95 prepared may split into 90, 3
    // and 2. Any other sum raises an error and rolls back.
    if (ventas.filas_insertadas + ventas.filas_duplicadas + ventas.filas_sin_fecha != filas_preparadas) {
        throw ErrorValor("SQLite no recibió la misma cantidad de registros que Orbel preparó.");
    }
    imp::detalle::completar_carga(conexion, empresa_id, carga_id, ventas.filas_insertadas, ventas.filas_duplicadas);
    // Last look at the file before the commit. If it changed meanwhile, the stored digest would no
    // longer describe it, so the load is thrown away.
    if (imp::calcular_hash_archivo(ruta) != digest_previo) {
        throw ErrorValor("El archivo cambió durante la carga. Selecciónalo nuevamente; no se guardó información.");
    }
    // Placed inside the transaction so that the quality record and the load are stored together or
    // not at all.
    calidad_datos_v3::registrar_calidad(conexion, carga_id, empresa_id, calidad);
    imp::detalle::marcar("calidad");
    demo_lifecycle::registrar_importacion(conexion, digest_previo, carga_id);
    imp::detalle::marcar("demo");
    imp::detalle::marcar("confirmar");
    transaccion.confirmar();

    // After the commit: the load stays stored whatever happens here.
    const imp::FilaValidacion fila = imp::validar_carga(conexion, empresa_id, carga_id);
    imp::detalle::marcar("validar");
    if (fila.lineas != ventas.filas_insertadas) {
        throw ErrorValor("La cantidad final almacenada en SQLite no coincide con la carga.");
    }
    ResultadoImportacion r;
    // Gets only the ids and not this connection, so it runs after the commit, when the load is
    // visible to other connections.
    r.analisis_evolucion = servicios::orquestador_evolucion_v1::marcar_analisis_pendiente(empresa_id, carga_id);
    r.estado = "COMPLETADA";
    r.carga_id = carga_id;
    r.tipo_carga = tipo_carga;
    r.filas_archivo = filas_archivo;
    r.filas_preparadas = filas_preparadas;
    r.filas_insertadas = ventas.filas_insertadas;
    r.filas_excluidas = filas_excluidas;
    r.filas_duplicadas = ventas.filas_duplicadas;
    r.filas_sin_fecha = ventas.filas_sin_fecha;
    // Totals that come back empty are reported as 0, whereas missing dates stay empty and become
    // null in the JSON.
    r.lineas_venta = fila.lineas_venta.value_or(0);
    r.lineas_ajuste = fila.lineas_ajuste.value_or(0);
    r.clientes = fila.clientes;
    r.productos = fila.productos;
    r.fecha_minima = fila.fecha_minima;
    r.fecha_maxima = fila.fecha_maxima;
    r.venta_neta = fila.venta_neta.value_or(0.0);
    r.venta_con_impuestos = fila.venta_con_impuestos.value_or(0.0);
    // Undated rows do not fail the load; they are reported as a warning when there is a text for
    // them.
    if (const std::string aviso = imp::detalle::aviso_sin_fecha(ventas.filas_sin_fecha); !aviso.empty()) {
        r.advertencias.push_back(aviso);
    }
    return r;
}

}  // namespace core::cargador_ui

#include "core/entrada/importador_confirmacion.hpp"

#include <sqlite3.h>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/lineas_carga.hpp"
#include "core/entrada/calidad_datos.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/demo/demo_lifecycle.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace core::importador {

namespace {

using core::plataforma::ErrorValor;
using core::plataforma::miles_entero;

// Everything before the transaction: the file is checked against its
// validated digest and the Demo gate and the schema is brought up to date.
// The console's store may still be under its page check when this returns
// (the commit waits for it); the window's start already runs that check on
// its worker, and its import waits for it here.
bootstrap_bd::ComprobacionEnCurso preparar_base(Via via, const std::filesystem::path& ruta,
                                                const std::optional<std::string>& hash_validado) {
    if (hash_validado) {
        const std::string digest = calcular_hash_archivo(ruta);
        if (digest != *hash_validado) {
            throw ErrorValor(
                "El archivo cambió después de validarlo. Selecciónalo nuevamente; no se guardó información.");
        }
        demo_lifecycle::comprobar_digest(digest);
    } else {
        demo_lifecycle::comprobar_archivo(ruta);
    }
    if (via == Via::consola) return bootstrap_bd::asegurar_base_para_confirmar();
    (void)bootstrap_bd::asegurar_base_actual();
    return {};
}

SQLite::Database abrir() {
    SQLite::Database conexion = database::conectar();
    detalle::preparar_conexion_importacion(conexion);
    return conexion;
}

}  // namespace

ConfirmacionCarga::ConfirmacionCarga(Via via, const std::filesystem::path& ruta, const std::string& nombre_empresa,
                                     const std::optional<std::string>& hash_validado)
    : via_(via),
      ruta_(ruta),
      comprobacion_(preparar_base(via, ruta, hash_validado)),
      conexion_(abrir()),
      transaccion_(conexion_, sqlite_context::Transaccion::Modo::inmediata) {
    try {
        digest_ = calcular_hash_archivo(ruta_);
        (void)demo_lifecycle::comprobar_importacion(conexion_, digest_);
        empresa_id_ = obtener_o_crear_empresa(conexion_, nombre_empresa);
        detalle::marcar("empresa");
        duplicado_ = buscar_archivo_duplicado(conexion_, empresa_id_, digest_);
    } catch (const std::exception& e) {
        transaccion_.deshacer();
        comprobacion_.exigir(e);
        throw;
    } catch (...) {
        transaccion_.deshacer();
        comprobacion_.exigir();
        throw;
    }
    if (duplicado_) {
        transaccion_.deshacer();
        // A load found in a damaged store is not reported as done.
        comprobacion_.exigir();
    }
}

void ConfirmacionCarga::exigir_base_sana() { comprobacion_.exigir(); }

void ConfirmacionCarga::exigir_base_sana(const std::exception& error) { comprobacion_.exigir(error); }

lecturas_empresa::Lecturas ConfirmacionCarga::lecturas_de_empresa() {
    return core::lecturas_empresa::leer(conexion_, empresa_id_);
}

CargaConfirmada ConfirmacionCarga::guardar(TablaCeldas clasificado, const Propuestas& propuestas,
                                           std::int64_t filas_archivo, const calidad_datos_v3::LecturasCarga& lecturas,
                                           const AvisosConfirmacion& avisos) {
    if (duplicado_ || !transaccion_.activa()) throw ErrorValor("La carga ya no puede guardarse.");
    // A column read by neither reading until the user chooses one stores nothing.
    if (!lecturas.por_elegir.empty()) {
        std::string campos;
        for (const auto& c : lecturas.por_elegir) campos += (campos.empty() ? "" : ", ") + mapeador::nombre_campo(c);
        throw ErrorValor("Antes de importar hay que elegir cómo leer " +
                         std::string(lecturas.por_elegir.size() == 1 ? "el campo " : "los campos ") + campos +
                         "; no se guardó información.");
    }
    const bool consola = via_ == Via::consola;
    // The company's lines before this load, read before any write of it:
    // what the load keeps with its commit starts from them.
    const lineas_carga::LineasEmpresa lineas_antes = lineas_carga::lineas_antes_de_cargar(conexion_, empresa_id_);
    CargaConfirmada r;
    r.empresa_id = empresa_id_;
    r.filas_archivo = filas_archivo;

    // What needs every line is taken first; the table then becomes the
    // importable rows (with their source row numbers) in place.
    r.filas_excluidas = detalle::contar_tratamiento(clasificado, "EXCLUIR");
    const std::int64_t filas_revisar = detalle::contar_tratamiento(clasificado, "REVISAR");
    if (filas_revisar > 0) {
        throw ErrorValor(filas_revisar == 1
                             ? std::string("Existe 1 línea pendiente de clasificación.")
                             : "Existen " + miles_entero(filas_revisar) + " líneas pendientes de clasificación.");
    }
    detalle::exigir_lineas_importables(clasificado);
    const std::int64_t preparadas =
        detalle::contar_tratamiento(clasificado, "VENTA") + detalle::contar_tratamiento(clasificado, "AJUSTE");
    const std::int64_t esperado = filas_archivo - r.filas_excluidas;
    if (preparadas != esperado) {
        throw ErrorValor(consola ? "El número de líneas importables no coincide con el esperado. Esperadas: " +
                                       miles_entero(esperado) + ". Preparadas: " + miles_entero(preparadas) + "."
                                 : "La cantidad de registros importables no coincide con la validación previa. "
                                   "Esperados: " +
                                       miles_entero(esperado) + ". Preparados: " + miles_entero(preparadas) + ".");
    }

    guardar_mapeos(conexion_, empresa_id_, propuestas);
    guardar_config_movimientos(conexion_, empresa_id_, clasificado);
    detalle::marcar("mapeos");

    const auto [fecha_minima, fecha_maxima] = detalle::periodo(clasificado);
    const auto atributo = clasificado.atributos.find("calidad_datos_v3");
    nlohmann::ordered_json calidad =
        atributo == clasificado.atributos.end() ? nlohmann::ordered_json() : atributo->second;
    std::string estados_costo;  // one state per source row of the reported cost field
    if (const auto e = clasificado.atributos.find(calidad_datos_v3::ATRIBUTO_ESTADOS_COSTO);
        e != clasificado.atributos.end() && e->second.is_string()) {
        estados_costo = e->second.get<std::string>();
    }
    TablaCeldas importables = detalle::seleccionar_importables(std::move(clasificado));
    // A refusal here rolls back the mapping and movement rows written above.
    r.avisos_lectura = detalle::revisar_legibilidad(importables, &r.filas_fecha_ilegible);
    importables = crear_huellas(crear_claves(std::move(importables)));
    // A file whose lines are all stored already is no load: nothing is written.
    detalle::exigir_lineas_nuevas(conexion_, empresa_id_, importables, filas_archivo);
    r.lineas_reescritas = detalle::contar_lineas_reescritas(conexion_, empresa_id_, importables);
    if (avisos.creando_maestros) avisos.creando_maestros();
    const Mapa mapa_clientes = guardar_clientes(conexion_, empresa_id_, construir_clientes(importables));
    const Mapa mapa_productos = guardar_productos(conexion_, empresa_id_, construir_productos(importables));
    if (avisos.maestros_guardados) avisos.maestros_guardados(mapa_clientes.size(), mapa_productos.size());
    detalle::marcar("maestros");

    r.tipo_carga = obtener_tipo_carga(conexion_, empresa_id_);
    r.carga_id = detalle::insertar_carga(conexion_, empresa_id_, ruta_.filename().string(), digest_, fecha_minima,
                                         fecha_maxima, filas_archivo, r.filas_excluidas, r.tipo_carga);
    detalle::marcar("carga");

    // The cost state of each line about to be stored, by its source row: the
    // load's quality counts its stored lines, not the file's excluded ones.
    std::string estados_lineas;
    if (!estados_costo.empty()) {
        const ColumnaCeldas& fila_origen = importables.columna("fila_origen");
        estados_lineas.reserve(importables.filas());
        for (std::size_t i = 0; i < importables.filas(); ++i) {
            const std::int64_t k = fila_origen.tipo(i) == core::plataforma::TipoCelda::entero
                                       ? fila_origen.entero(i) - TablaCeldas::fila_origen(0)
                                       : -1;
            estados_lineas.push_back(k >= 0 && static_cast<std::size_t>(k) < estados_costo.size()
                                         ? estados_costo[static_cast<std::size_t>(k)]
                                         : calidad_datos_v3::COSTO_FILA_VACIO);
        }
    }
    std::vector<bool> guardadas;
    const std::int64_t venta_previa = ultima_venta_id(conexion_);
    if (avisos.guardando_ventas) avisos.guardando_ventas();
    r.ventas = guardar_ventas(conexion_, empresa_id_, r.carga_id, std::move(importables), mapa_clientes, mapa_productos,
                              &guardadas);
    detalle::marcar("ventas");
    if (r.ventas.filas_insertadas + r.ventas.filas_duplicadas + r.ventas.filas_sin_fecha != r.ventas.filas_preparadas) {
        throw ErrorValor(consola ? "La cantidad de registros almacenados no coincide con los registros preparados."
                                 : "SQLite no recibió la misma cantidad de registros que Orbel preparó.");
    }
    detalle::completar_carga(conexion_, empresa_id_, r.carga_id, r.ventas.filas_insertadas, r.ventas.filas_duplicadas);
    if (calcular_hash_archivo(ruta_) != digest_) {
        throw ErrorValor(consola ? "El archivo cambió durante la carga. No se guardó información."
                                 : "El archivo cambió durante la carga. Selecciónalo nuevamente; no se guardó "
                                   "información.");
    }
    if (calidad.is_object() && !estados_lineas.empty()) {
        std::string estados_guardadas;
        for (std::size_t i = 0; i < estados_lineas.size() && i < guardadas.size(); ++i)
            if (guardadas[i]) estados_guardadas.push_back(estados_lineas[i]);
        calidad[calidad_datos_v3::CLAVE_COSTOS_CARGA] = calidad_datos_v3::costos_de_carga(estados_guardadas);
    }
    calidad_datos_v3::registrar_calidad(conexion_, r.carga_id, empresa_id_, calidad);
    lecturas_empresa::guardar(conexion_, empresa_id_, r.carga_id, lecturas.guardadas);
    detalle::marcar("calidad");
    demo_lifecycle::registrar_importacion(conexion_, digest_, r.carga_id);
    detalle::marcar("demo");
    // The last write before the commit: kept under the state it leaves.
    lineas_carga::guardar_resumen(conexion_, empresa_id_, r.carga_id, lineas_antes, r.ventas.lineas);
    detalle::marcar("confirmar");
    // Nothing is committed to a store before it proved sound.
    comprobacion_.exigir();
    transaccion_.confirmar();
    confirmada_ = r.carga_id;
    bootstrap_bd::registrar_carga_propia(conexion_);

    // After the commit: the load stays stored whatever happens here.
    detalle::marcar("confirmada");
    if (avisos.validando) avisos.validando();
    r.fila = validar_carga(conexion_, empresa_id_, r.carga_id, venta_previa);
    detalle::marcar("validar");
    // The import's large page cache is of no use to the analysis that follows
    // while this connection stays open: its pages go back now.
    sqlite3_db_release_memory(conexion_.getHandle());
    if (r.fila.lineas != r.ventas.filas_insertadas) {
        throw ErrorValor(consola ? "SQLite no contiene el mismo número de líneas que Orbel reportó como insertadas. "
                                   "Insertadas: " +
                                       miles_entero(r.ventas.filas_insertadas) +
                                       ". En DB: " + miles_entero(r.fila.lineas) + "."
                                 : "La cantidad final almacenada en SQLite no coincide con la carga.");
    }
    return r;
}

}  // namespace core::importador

// The console import: reads, maps, normalises and classifies one sales file
// under the write lock, commits it as one load, checks it and runs the
// post-import analysis, printing numbered steps and a final report.
#include <algorithm>
#include <cstdio>

#include "core/bootstrap_bd.hpp"
#include "core/calidad_datos_v3.hpp"
#include "core/database.hpp"
#include "core/demo_lifecycle.hpp"
#include "core/importador.hpp"
#include "core/lector.hpp"
#include "core/movimientos.hpp"
#include "core/normalizador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/orquestador_evolucion_v1.hpp"
#include "core/sqlite_context.hpp"

namespace core::importador {

namespace {

using core::plataforma::ErrorValor;
using core::plataforma::imprimir;
using core::plataforma::miles;
using core::plataforma::miles_entero;

// A label padded with blanks to `ancho` characters (labels may hold
// accented letters: the width counts characters, not bytes).
std::string etiqueta(std::string_view texto, std::size_t ancho = 25) {
    std::size_t caracteres = 0;
    // UTF-8 continuation bytes (binary 10xxxxxx) are skipped, so an accented letter counts once.
    // "Líneas VENTA DB:" takes 17 bytes but counts 16 characters, and so gets 9 blanks to reach
    // 25.
    for (unsigned char c : texto) caracteres += (c & 0xC0) != 0x80;
    std::string s(texto);
    // A label of `ancho` characters or more is left uncut and gets no blank. "Sin fecha (no
    // guardadas):" is exactly 25 long, so the gap before its number comes only from the padding in
    // derecha.
    if (caracteres < ancho) s.append(ancho - caracteres, ' ');
    return s;
}

// Right-aligns by bytes, not characters, which is enough for plain digits: "57" gets 10 blanks
// before it. A longer value is returned whole, pushing the column out rather than losing digits.
std::string derecha(const std::string& valor, std::size_t ancho = 12) {
    return valor.size() >= ancho ? valor : std::string(ancho - valor.size(), ' ') + valor;
}

std::string linea_conteo(std::string_view texto, std::int64_t valor) {
    return etiqueta(texto) + derecha(miles_entero(valor));
}

// A missing key, a null or a value that is not a number reads as 0. The contains test must come
// first, because operator[] on a const JSON object requires the key to exist.
std::int64_t entero_o_cero(const nlohmann::ordered_json& r, const char* clave) {
    if (!r.contains(clave) || !r[clave].is_number()) return 0;
    return r[clave].get<std::int64_t>();
}

// Copies the cells rather than viewing them, so the source table stays whole for the stages that
// consume it later. Asking for more rows than there are gives all of them.
TablaCeldas primeras_filas(const TablaCeldas& t, std::size_t n) {
    n = std::min(n, t.filas());
    TablaCeldas r;
    r.fijar_filas(n);
    for (const ColumnaCeldas& c : t.columnas()) {
        ColumnaCeldas copia(c.nombre());
        for (std::size_t i = 0; i < n; ++i) copia.agregar(c.celda(i));
        r.agregar_columna(std::move(copia));
    }
    return r;
}

}  // namespace

// Everything from the company row to the quality record is written in one transaction, so an
// exception before confirmar leaves none of it committed. A duplicate file is a normal return,
// while every failed check throws ErrorValor to the caller.
void importar_archivo(const std::filesystem::path& ruta_archivo, const std::string& nombre_empresa) {
    const auto ruta = std::filesystem::weakly_canonical(std::filesystem::absolute(ruta_archivo));
    const std::string igual(90, '=');
    imprimir("");
    imprimir(igual);
    imprimir(" ORBEL COMERCIAL - CARGA A SQLITE");
    imprimir(igual);
    imprimir("");
    imprimir("Archivo: " + ruta.filename().string());
    imprimir("Empresa: " + nombre_empresa);
    imprimir("");
    imprimir("1. Preparando base de datos...");

    // Checked before the database is prepared or opened, so a file refused here by an exception
    // leaves the store untouched.
    demo_lifecycle::comprobar_archivo(ruta);
    (void)bootstrap_bd::asegurar_base_actual();
    SQLite::Database conexion = database::conectar();
    detalle::preparar_conexion_importacion(conexion);
    // Immediate mode takes SQLite's write lock now instead of at the first write. The duplicate
    // lookup and the insert of the load then see one state: two imports of the same file cannot
    // both find it absent and both store it.
    sqlite_context::Transaccion transaccion(conexion, sqlite_context::Transaccion::Modo::inmediata);
    // This digest serves the demo checks, the duplicate lookup and the load's row, and is compared
    // with a second one just before the commit.
    const std::string digest_previo = calcular_hash_archivo(ruta);
    (void)demo_lifecycle::comprobar_importacion(conexion, digest_previo);
    const std::int64_t empresa_id = obtener_o_crear_empresa(conexion, nombre_empresa);
    detalle::marcar("empresa");
    const std::string& hash_archivo = digest_previo;  // the file is read once for its digest under the lock
    if (auto existente = buscar_archivo_duplicado(conexion, empresa_id, hash_archivo)) {
        imprimir("");
        imprimir("ARCHIVO YA PROCESADO");
        imprimir(std::string(60, '-'));
        imprimir("Carga existente: " + std::to_string(existente->carga_id));
        imprimir("Archivo: " + existente->nombre_archivo);
        imprimir("Fecha: " + existente->fecha_carga.value_or("None"));
        imprimir("");
        imprimir("No se realizó una segunda carga.");
        imprimir("");
        // Also undoes the company row if obtener_o_crear_empresa has just created it, so repeating
        // a file changes nothing.
        transaccion.deshacer();
        return;
    }

    imprimir("2. Leyendo archivo completo...");
    TablaCeldas datos = lector::leer_datos(ruta);
    // Counted here because `datos` is moved into the normaliser below. The later check of
    // importable rows rests on this raw count.
    const std::int64_t filas_archivo = static_cast<std::int64_t>(datos.filas());
    imprimir("   " + miles_entero(filas_archivo) + " filas leídas.");

    imprimir("3. Proponiendo mapeo...");
    const std::vector<std::string> columnas = datos.nombres();
    const TablaCeldas muestra = primeras_filas(datos, 5);
    Propuestas propuestas = mapeador::proponer_mapeo(columnas, &muestra);
    {
        // A column named exactly "NombreAgente" wins over whatever was proposed for the seller.
        // Without it the proposed source column is passed back, and with neither the adjustment
        // carries an empty value.
        std::optional<std::string> vendedor;
        if (datos.tiene("NombreAgente")) vendedor = "NombreAgente";
        else if (const auto* p = mapeador::buscar(propuestas, "vendedor")) vendedor = p->campo_origen;
        normalizador::aplicar_ajustes_usuario(propuestas, {{"vendedor", vendedor}});
    }

    imprimir("4. Normalizando datos...");
    // Each stage replaces the one before.
    TablaCeldas normalizado = normalizador::normalizar_dataframe(std::move(datos), propuestas);
    detalle::fijar_fila_origen(normalizado);

    imprimir("5. Clasificando movimientos...");
    TablaCeldas clasificado = movimientos::clasificar_dataframe(std::move(normalizado));

    // Written before the checks below can throw, yet still inside the transaction: a file stopped
    // for pending lines does not leave its mappings behind.
    guardar_mapeos(conexion, empresa_id, propuestas);
    guardar_config_movimientos(conexion, empresa_id, clasificado);
    detalle::marcar("mapeos");

    const std::int64_t filas_excluidas = detalle::contar_tratamiento(clasificado, "EXCLUIR");
    const std::int64_t filas_revisar = detalle::contar_tratamiento(clasificado, "REVISAR");
    // A single line marked REVISAR stops the whole file; there is no partial load.
    if (filas_revisar > 0) {
        throw ErrorValor("Existen " + miles_entero(filas_revisar) + " líneas pendientes de clasificación.");
    }
    const auto [fecha_minima, fecha_maxima] = detalle::periodo(clasificado);
    // The quality attribute is copied out now because `clasificado` is moved away just below. It
    // stays a null JSON value when the attribute is absent, and is recorded once the load has an
    // id.
    const auto atributo = clasificado.atributos.find("calidad_datos_v3");
    const nlohmann::ordered_json calidad_origen =
        atributo == clasificado.atributos.end() ? nlohmann::ordered_json() : atributo->second;
    TablaCeldas importables = detalle::seleccionar_importables(std::move(clasificado));
    // With 1000 rows read and 30 excluded, exactly 970 must remain. As the total comes from the
    // raw file, a row lost or added by normalising or classifying is caught here too.
    const std::int64_t esperado_importable = filas_archivo - filas_excluidas;
    if (static_cast<std::int64_t>(importables.filas()) != esperado_importable) {
        throw ErrorValor("El número de líneas importables no coincide con el esperado. Esperadas: " +
                         miles_entero(esperado_importable) + ". Preparadas: " +
                         miles_entero(static_cast<std::int64_t>(importables.filas())) + ".");
    }

    // Keys are created first and the fingerprints are computed on the keyed table. Customers and
    // products are then built from this result, before guardar_ventas consumes it.
    importables = crear_huellas(crear_claves(std::move(importables)));
    imprimir("6. Creando maestros...");
    const auto clientes = construir_clientes(importables);
    const auto productos = construir_productos(importables);
    const Mapa mapa_clientes = guardar_clientes(conexion, empresa_id, clientes);
    const Mapa mapa_productos = guardar_productos(conexion, empresa_id, productos);
    imprimir("   Clientes: " + miles_entero(static_cast<std::int64_t>(mapa_clientes.size())));
    imprimir("   Productos: " + miles_entero(static_cast<std::int64_t>(mapa_productos.size())));
    detalle::marcar("maestros");

    // Asked before this load has a row of its own, so the answer cannot be influenced by it.
    const std::string tipo_carga = obtener_tipo_carga(conexion, empresa_id);
    const std::int64_t carga_id = detalle::insertar_carga(conexion, empresa_id, ruta.filename().string(), hash_archivo,
                                                          fecha_minima, fecha_maxima, filas_archivo, filas_excluidas,
                                                          tipo_carga);
    detalle::marcar("carga");
    imprimir("");
    imprimir("7. Guardando ventas en SQLite...");
    const ResultadoVentas ventas =
        guardar_ventas(conexion, empresa_id, carga_id, std::move(importables), mapa_clientes, mapa_productos);
    detalle::marcar("ventas");
    // Every prepared line must end as inserted, duplicate or undated: 970 prepared can be 940 + 25
    // + 5. Any other sum throws while the transaction can still be abandoned.
    if (ventas.filas_insertadas + ventas.filas_duplicadas + ventas.filas_sin_fecha != ventas.filas_preparadas) {
        throw ErrorValor("La cantidad de registros almacenados no coincide con los registros preparados.");
    }
    detalle::completar_carga(conexion, empresa_id, carga_id, ventas.filas_insertadas, ventas.filas_duplicadas);
    // The database lock does not protect the sales file, which another program may rewrite between
    // the first digest and the reading. Without this second digest, rows of one content could be
    // stored under the digest of another.
    if (calcular_hash_archivo(ruta) != digest_previo) {
        throw ErrorValor("El archivo cambió durante la carga. No se guardó información.");
    }
    calidad_datos_v3::registrar_calidad(conexion, carga_id, empresa_id, calidad_origen);
    detalle::marcar("calidad");
    demo_lifecycle::registrar_importacion(conexion, digest_previo, carga_id);
    detalle::marcar("demo");
    detalle::marcar("confirmar");
    // From here on the load is permanent: the checks and the analysis below can still throw, but
    // that no longer removes it.
    transaccion.confirmar();

    imprimir("8. Validando resultados...");
    const FilaValidacion fila = validar_carga(conexion, empresa_id, carga_id);
    if (fila.lineas != ventas.filas_insertadas) {
        throw ErrorValor("SQLite no contiene el mismo número de líneas que Orbel reportó como insertadas. Insertadas: " +
                         miles_entero(ventas.filas_insertadas) + ". En DB: " + miles_entero(fila.lineas) + ".");
    }
    // An absent count is taken as zero, so a load that inserted no line passes as 0 + 0 = 0.
    const std::int64_t lineas_venta = fila.lineas_venta.value_or(0);
    const std::int64_t lineas_ajuste = fila.lineas_ajuste.value_or(0);
    if (lineas_venta + lineas_ajuste != fila.lineas) {
        throw ErrorValor("Existe una inconsistencia entre VENTA + AJUSTE y el total almacenado.");
    }

    imprimir("9. Recalculando motores y comparando antes/después...");
    // Receives ids rather than this connection. Another SQLite connection sees the new rows only
    // once they are committed, so this call has to stay after confirmar.
    const nlohmann::ordered_json analisis =
        servicios::orquestador_evolucion_v1::analizar_carga_post_commit(empresa_id, carga_id);
    // A missing or non-text state becomes an empty string, which takes the retry branch below
    // instead of throwing.
    const std::string estado = analisis.contains("estado") && analisis["estado"].is_string()
                                   ? analisis["estado"].get<std::string>()
                                   : std::string();
    imprimir("   Estado análisis comercial: " + estado);
    const nlohmann::ordered_json calidad =
        analisis.contains("calidad_datos") && !analisis["calidad_datos"].is_null() ? analisis["calidad_datos"]
                                                                                  : nlohmann::ordered_json::object();
    imprimir(calidad_datos_v3::resumen_calidad(calidad));
    if (analisis.contains("advertencias") && analisis["advertencias"].is_array()) {
        for (const auto& a : analisis["advertencias"]) {
            imprimir("AVISO | " + (a.is_string() ? a.get<std::string>() : a.dump()));
        }
    }
    // Any other state only changes this part of the report; the final summary is printed either
    // way, since the sales are already stored.
    if (estado == "COMPLETADO") {
        imprimir("   Oportunidades afectadas: " + std::to_string(entero_o_cero(analisis, "oportunidades_afectadas")));
        imprimir("   Cubiertas: " + std::to_string(entero_o_cero(analisis, "cubiertas")));
        imprimir("   Mejora parcial: " + std::to_string(entero_o_cero(analisis, "mejoras_parciales")));
        imprimir("   Siguen pendientes: " + std::to_string(entero_o_cero(analisis, "siguen_pendientes")));
        imprimir("   Nuevas alertas: " + std::to_string(entero_o_cero(analisis, "nuevas_alertas")));
    } else {
        imprimir("   La carga quedó guardada; el análisis requiere reintento.");
    }

    imprimir("");
    imprimir(igual);
    imprimir(" CARGA COMPLETADA");
    imprimir(igual);
    imprimir("");
    imprimir(etiqueta("Carga ID:", 24) + std::to_string(carga_id));
    imprimir(etiqueta("Tipo de carga:") + tipo_carga);
    imprimir("");
    // The counts can be reconciled by hand: file rows are prepared plus excluded, and prepared are
    // inserted plus duplicates plus undated. The undated line is printed only when there are some.
    imprimir(linea_conteo("Filas archivo:", filas_archivo));
    imprimir(linea_conteo("Filas preparadas:", ventas.filas_preparadas));
    imprimir(linea_conteo("Filas insertadas:", ventas.filas_insertadas));
    imprimir(linea_conteo("Filas excluidas:", filas_excluidas));
    imprimir(linea_conteo("Duplicadas omitidas:", ventas.filas_duplicadas));
    if (ventas.filas_sin_fecha > 0) imprimir(linea_conteo("Sin fecha (no guardadas):", ventas.filas_sin_fecha));
    imprimir("");
    imprimir(linea_conteo("Líneas VENTA DB:", lineas_venta));
    imprimir(linea_conteo("Líneas AJUSTE DB:", lineas_ajuste));
    imprimir("");
    imprimir(linea_conteo("Clientes en carga:", fila.clientes));
    imprimir(linea_conteo("Productos en carga:", fila.productos));
    imprimir("");
    // Dates and amounts may be absent, for instance when every line was a duplicate; they then
    // show as a dash and as zero.
    imprimir("Periodo: " + fila.fecha_minima.value_or("—") + " a " + fila.fecha_maxima.value_or("—"));
    imprimir(etiqueta("Venta neta almacenada:") + "$" + miles(fila.venta_neta.value_or(0.0), 2));
    imprimir(etiqueta("Venta con impuestos:") + "$" + miles(fila.venta_con_impuestos.value_or(0.0), 2));
    if (const std::string aviso = detalle::aviso_sin_fecha(ventas.filas_sin_fecha); !aviso.empty()) {
        imprimir("");
        imprimir("AVISO | " + aviso);
    }
    imprimir("");
    imprimir("OK | SQLite actualizado correctamente.");
    imprimir("");
}

}  // namespace core::importador

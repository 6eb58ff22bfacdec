// The console import: reads, maps, normalises and classifies one sales file
// under the write lock, commits it as one load, checks it and runs the
// post-import analysis, printing numbered steps and a final report.
#include "core/servicios/importacion/importador_consola.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdio>

#include "core/entrada/calidad_datos.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/entrada/importador.hpp"
#include "core/entrada/importador_confirmacion.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/movimientos.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/evolucion/analisis_pendiente.hpp"
#include "core/servicios/evolucion/orquestador_evolucion.hpp"
#include "core/entrada/validador.hpp"

namespace core::importador {

namespace {

using core::plataforma::ErrorValor;
using core::plataforma::imprimir;
using core::plataforma::miles;
using core::plataforma::miles_entero;

// The report's columns: labels 25 wide, figures right-aligned in 12.
std::string etiqueta(std::string_view texto, std::size_t ancho = 25) {
    return core::plataforma::izquierda(texto, ancho);
}
std::string derecha(const std::string& valor, std::size_t ancho = 12) {
    return core::plataforma::derecha(valor, ancho);
}

std::string linea_conteo(std::string_view texto, std::int64_t valor) {
    return etiqueta(texto) + derecha(miles_entero(valor));
}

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

// What is stored for a load's analysis: its state and the quality record
// kept in its detail (an empty object when absent).
struct AnalisisGuardado {
    std::optional<std::string> estado;
    std::string mensaje_error;  // the failure's own message, without its type name
    nlohmann::ordered_json calidad_datos = nlohmann::ordered_json::object();
};

AnalisisGuardado leer_analisis_guardado(std::int64_t carga_id) {
    AnalisisGuardado r;
    SQLite::Database conexion = sqlite_context::abrir_lector(database::DB_PATH());
    if (!conexion.tableExists("analisis_cargas")) return r;
    SQLite::Statement q(conexion,
                        "SELECT estado_analisis, detalle_json, mensaje_error FROM analisis_cargas WHERE carga_id=?");
    q.bind(1, static_cast<int64_t>(carga_id));
    if (!q.executeStep()) return r;
    if (!q.getColumn(0).isNull()) r.estado = q.getColumn(0).getString();
    if (!q.getColumn(2).isNull()) r.mensaje_error = q.getColumn(2).getString();
    if (!q.getColumn(1).isNull()) {
        const auto detalle = nlohmann::ordered_json::parse(q.getColumn(1).getString(), nullptr, false);
        if (detalle.is_object() && detalle.contains("calidad_datos") && detalle["calidad_datos"].is_object())
            r.calidad_datos = detalle["calidad_datos"];
    }
    return r;
}

// The end of an import whose lines are stored while their analysis is not
// done: the load is PENDIENTE, ERROR or PROCESANDO and the window's next
// start (or `analizar`) takes it up again.
int terminar_pendiente(std::int64_t carga_id, std::string motivo) {
    while (!motivo.empty() && (motivo.back() == '.' || motivo.back() == ' ')) motivo.pop_back();
    imprimir("");
    imprimir("PENDIENTE | Las ventas quedaron guardadas (carga " + std::to_string(carga_id) +
             "), pero el análisis comercial no terminó" + (motivo.empty() ? std::string() : ": " + motivo) +
             ". DORVA lo reintentará al abrirse; también puedes ejecutar 'dorva-consola analizar " +
             std::to_string(carga_id) + "'.");
    imprimir("");
    return IMPORTACION_ANALISIS_PENDIENTE;
}

// The end of an import whose load waits for the analysis of an earlier one:
// the loads are analysed in id order, the earlier one first.
int terminar_en_espera(std::int64_t carga_id, std::int64_t anterior, const std::string& motivo) {
    imprimir("");
    imprimir("PENDIENTE | Las ventas quedaron guardadas (carga " + std::to_string(carga_id) +
             "), pero su análisis comercial " + servicios::orquestador_evolucion_v1::texto_espera(anterior, motivo) +
             ". DORVA analizará las dos cargas en orden al abrirse; también puedes ejecutar 'dorva-consola analizar " +
             std::to_string(carga_id) + "'.");
    imprimir("");
    return IMPORTACION_ANALISIS_PENDIENTE;
}

}  // namespace

namespace {

// The company the lines will go to: the store's single company whatever the
// name given (DORVA keeps one company per store), the given name for a store
// without one. A store that cannot be read here is left to the import, which
// reports it; a record of the store held past its wait is refused here, once
// (the import would only wait for it again).
std::string empresa_de_destino(const std::string& nombre_dado) {
    const auto db = core::database::DB_PATH();
    std::error_code ec;
    if (!std::filesystem::exists(db, ec)) return nombre_dado;
    try {
        auto con = core::sqlite_context::abrir_lector(db);
        return nombre_empresa_unica(con).value_or(nombre_dado);
    } catch (const std::exception& e) {
        if (core::bootstrap_bd::registro::es_rechazo_del_registro(e.what())) throw;
        return nombre_dado;
    }
}

}  // namespace

namespace detalle {
std::function<void()> tras_confirmar;
}  // namespace detalle

std::string linea_sin_guardar(const std::exception& e) {
    // One line, the import's last: a message of two lines ("No fue posible
    // leer el archivo CSV." and its cause) keeps its cause on it.
    std::string motivo = core::plataforma::explicar(e);
    std::replace(motivo.begin(), motivo.end(), '\n', ' ');
    return "ERROR | No se guardó información: " + motivo;
}

std::string lecturas_admitidas() {
    const auto de = [](bool fecha) {
        std::string r;
        for (const calidad_datos_v3::FilaLectura& f : calidad_datos_v3::LECTURAS)
            if (calidad_datos_v3::es_fecha(f.lectura) == fecha) r += (r.empty() ? "" : " o ") + std::string(f.nombre);
        return r;
    };
    return de(false) + " (o " + std::string(calidad_datos_v3::POR_LINEA) +
           ", cada valor como prueba su línea) para un campo numérico (venta_neta, costo_total, ...) y " + de(true) +
           " para fecha";
}

void leer_eleccion(const std::string& texto, calidad_datos_v3::LecturasCampo& elecciones) {
    const auto igual = texto.find('=');
    const std::string campo = igual == std::string::npos ? texto : texto.substr(0, igual);
    const std::string nombre = igual == std::string::npos ? std::string() : texto.substr(igual + 1);
    const auto& campos = calidad_datos_v3::CAMPOS_DIAGNOSTICO();
    const bool es_campo = std::find(campos.begin(), campos.end(), campo) != campos.end();
    const bool por_linea = nombre == calidad_datos_v3::POR_LINEA;
    const auto lectura = calidad_datos_v3::lectura_de(nombre);
    if (!es_campo || (!lectura && !por_linea) ||
        (por_linea ? campo == "fecha" : calidad_datos_v3::es_fecha(*lectura) != (campo == "fecha")))
        throw ErrorValor("La lectura elegida '" + texto + "' no es válida: se escribe campo=lectura, con " +
                         lecturas_admitidas() + ".");
    // The same reading given twice is one choice.
    const auto otra = elecciones.find(campo);
    const std::optional<std::string> antes =
        otra != elecciones.end() ? std::optional(std::string(calidad_datos_v3::fila(otra->second).nombre))
        : elecciones.por_linea.count(campo) > 0 ? std::optional(std::string(calidad_datos_v3::POR_LINEA))
                                                : std::nullopt;
    if (antes && *antes != nombre)
        throw ErrorValor("Se eligieron dos lecturas para " + campo + " ('" + *antes + "' y '" + nombre +
                         "'): se elige una sola con --leer.");
    if (por_linea) elecciones.elegir_por_linea(campo);
    else elecciones.elegir(campo, *lectura);
}

int importar_archivo(const std::filesystem::path& ruta_archivo, const std::string& nombre_empresa,
                     const calidad_datos_v3::LecturasCampo& elecciones) {
    const auto ruta = std::filesystem::weakly_canonical(std::filesystem::absolute(ruta_archivo));
    const std::string igual(90, '=');
    imprimir("");
    imprimir(igual);
    imprimir(" ORBEL COMERCIAL - CARGA A SQLITE");
    imprimir(igual);
    imprimir("");
    imprimir("Archivo: " + ruta.filename().string());
    const std::string destino = empresa_de_destino(nombre_empresa);
    imprimir("Empresa: " + destino);
    if (core::plataforma::recortar(destino) != core::plataforma::recortar(nombre_empresa))
        imprimir("AVISO | DORVA trabaja con una sola empresa por base: las líneas se guardan en " + destino +
                 ", la empresa de esta base; el nombre '" + nombre_empresa + "' no se usa.");
    // A file that is not there stores nothing, and makes no store either.
    if (!std::filesystem::exists(ruta))
        throw core::plataforma::ErrorArchivoNoEncontrado("No se encontró el archivo: " + ruta.string());
    imprimir("");
    imprimir("1. Preparando base de datos...");

    // The whole import in the turn of the store's loads: a second import
    // waits for this one's commit and analysis, so that two at once end as
    // the same loads made one after the other, in commit order.
    // The wait is said at once, whoever reads the output.
    const servicios::analisis_pendiente::TurnoCargas turno([](const std::string& aviso) {
        const std::string linea = "   " + aviso;
        imprimir({linea}, {.flush = true});
    });
    // Earlier loads first (the rule of every road that commits a load).
    namespace orq = servicios::orquestador_evolucion_v1;
    const orq::CargasAnteriores anteriores =
        orq::terminar_antes_de_cargar([](const std::string& paso) { imprimir("   " + paso); });

    ConfirmacionCarga confirmacion(Via::consola, ruta, nombre_empresa);
    if (const auto& existente = confirmacion.duplicado()) {
        imprimir("");
        imprimir("ARCHIVO YA PROCESADO");
        imprimir(std::string(60, '-'));
        imprimir("Carga existente: " + std::to_string(existente->carga_id));
        imprimir("Archivo: " + existente->nombre_archivo);
        imprimir("Fecha: " + existente->fecha_carga.value_or("None"));
        imprimir("");
        imprimir("No se realizó una segunda carga.");
        imprimir("");
        return IMPORTACION_COMPLETA;
    }

    // Until the commit the store may still be under its page check: an error
    // before it is the refusal of a damaged store when that check finds one.
    std::int64_t filas_archivo = 0;
    CargaConfirmada carga;
    try {
        imprimir("2. Leyendo archivo completo...");
        TablaCeldas datos = lector::leer_datos(ruta);
        filas_archivo = static_cast<std::int64_t>(datos.filas());
        imprimir("   " + miles_entero(filas_archivo) + " filas leídas.");

        imprimir("3. Proponiendo mapeo...");
        const std::vector<std::string> columnas = datos.nombres();
        const TablaCeldas muestra = primeras_filas(datos, 5);
        Propuestas propuestas = mapeador::proponer_mapeo(columnas, &muestra);
        {
            std::optional<std::string> vendedor;
            if (datos.tiene("NombreAgente")) vendedor = "NombreAgente";
            else if (const auto* p = mapeador::buscar(propuestas, "vendedor")) vendedor = p->campo_origen;
            normalizador::aplicar_ajustes_usuario(propuestas, {{"vendedor", vendedor}});
        }
        // The mapping applied, and why a column was taken where others competed.
        mapeador::mostrar_mapeo(propuestas);
        imprimir("");
        if (const auto faltantes = mapeador::validar_mapeo_minimo(propuestas); !faltantes.empty()) {
            std::string mensaje;
            for (const auto& m : faltantes) mensaje += (mensaje.empty() ? "" : "\n") + m;
            throw ErrorValor(mensaje);
        }

        // A reading chosen for a field the file does not map has nothing to read.
        const auto sin_columna = [&](const std::string& campo, std::string_view nombre) {
            const auto columna = mapeador::columna_mapeada(propuestas, campo);
            if (!columna || !datos.tiene(*columna))
                throw ErrorValor(
                    "--leer " + campo + "=" + std::string(nombre) + ": el archivo no tiene una columna asignada a " +
                    mapeador::nombre_campo(campo) +
                    ", así que no hay nada que leer con esa lectura; quita esa opción o asigna la columna.");
        };
        for (const auto& [campo, lectura] : elecciones) sin_columna(campo, calidad_datos_v3::fila(lectura).nombre);
        for (const auto& campo : elecciones.por_linea) sin_columna(campo, calidad_datos_v3::POR_LINEA);

        imprimir("4. Normalizando datos...");
        // Each stage replaces the one before.
        // A column is read as the user chose; one its file leaves unproven,
        // as the company's earlier loads proved.
        calidad_datos_v3::Antecedentes antecedentes;
        antecedentes.empresa = confirmacion.lecturas_de_empresa();
        antecedentes.elecciones = elecciones;
        calidad_datos_v3::Convenciones lecturas;
        TablaCeldas normalizado;
        try {
            normalizado = normalizador::normalizar_dataframe(std::move(datos), propuestas, &antecedentes, &lecturas);
        } catch (const calidad_datos_v3::EleccionRechazada& e) {
            // The refusal comes before any cell is read, `datos` whole. The
            // file weighed without the refused choices says which columns
            // still wait: the same error line names them, and the notices say
            // what would be read, so that one re-run stores the file.
            for (const auto& campo : e.campos) antecedentes.elecciones.erase(campo);
            calidad_datos_v3::Convenciones sin_rechazadas;
            const TablaCeldas leido =
                normalizador::normalizar_dataframe(datos, propuestas, &antecedentes, &sin_rechazadas);
            const auto por_elegir = normalizador::lecturas_por_elegir(sin_rechazadas);
            if (por_elegir.empty()) throw;
            for (const auto& aviso : normalizador::avisos_lectura(leido, sin_rechazadas, normalizador::Oferta::consola,
                                                                  normalizador::Tiempo::condicional))
                imprimir("AVISO | " + aviso);
            throw ErrorValor(std::string(e.what()) + " Además, " + normalizador::rechazo_por_elegir(por_elegir));
        }
        detalle::fijar_fila_origen(normalizado);
        TablaCeldas clasificado = movimientos::clasificar_dataframe(std::move(normalizado));
        // Said before anything is stored: how the file will be read, and what
        // will not be stored. The console cannot ask: a column the user must
        // choose stores nothing, nor does a file whose importable lines have
        // no readable date or net sale, and the notices say what would be read.
        const auto por_elegir = normalizador::lecturas_por_elegir(lecturas);
        const std::string rechazo = por_elegir.empty() ? validador::rechazo_por_ilegibles(clasificado) : "";
        for (const auto& aviso :
             normalizador::avisos_lectura(clasificado, lecturas, normalizador::Oferta::consola,
                                          por_elegir.empty() && rechazo.empty() ? normalizador::Tiempo::antes
                                                                                : normalizador::Tiempo::condicional))
            imprimir("AVISO | " + aviso);
        if (!por_elegir.empty()) throw ErrorValor(normalizador::rechazo_por_elegir(por_elegir));
        if (!rechazo.empty()) throw ErrorValor(rechazo + " No se guardó información.");
        const calidad_datos_v3::LecturasCarga lecturas_carga = calidad_datos_v3::lecturas_de_carga(lecturas);

        imprimir("5. Clasificando movimientos...");

        AvisosConfirmacion avisos;
        avisos.creando_maestros = [] { imprimir("6. Creando maestros..."); };
        avisos.maestros_guardados = [](std::size_t clientes, std::size_t productos) {
            imprimir("   Clientes: " + miles_entero(static_cast<std::int64_t>(clientes)));
            imprimir("   Productos: " + miles_entero(static_cast<std::int64_t>(productos)));
        };
        // Said before the commit: which analyses this file cannot feed.
        const std::string sin_analisis = validador::aviso_analisis(clasificado);
        avisos.guardando_ventas = [&sin_analisis] {
            if (!sin_analisis.empty()) imprimir("AVISO | " + sin_analisis);
            imprimir("");
            imprimir("7. Guardando ventas en SQLite...");
        };
        avisos.validando = [] { imprimir("8. Validando resultados..."); };
        carga = confirmacion.guardar(std::move(clasificado), propuestas, filas_archivo, lecturas_carga, avisos);
    } catch (const std::exception& e) {
        // Before the commit nothing is stored: the error is the import's.
        const auto confirmada = confirmacion.carga_confirmada();
        if (!confirmada) {
            confirmacion.exigir_base_sana(e);
            throw;
        }
        return terminar_pendiente(*confirmada, core::plataforma::explicar(e));
    }
    const std::int64_t empresa_id = carga.empresa_id;
    const std::int64_t carga_id = carga.carga_id;
    const std::string& tipo_carga = carga.tipo_carga;
    const std::int64_t filas_excluidas = carga.filas_excluidas;
    const ResultadoVentas& ventas = carga.ventas;
    const FilaValidacion& fila = carga.fila;
    const std::int64_t lineas_venta = fila.lineas_venta.value_or(0);
    const std::int64_t lineas_ajuste = fila.lineas_ajuste.value_or(0);
    if (lineas_venta + lineas_ajuste != fila.lineas) {
        return terminar_pendiente(carga_id, "Existe una inconsistencia entre VENTA + AJUSTE y el total almacenado");
    }

    if (detalle::tras_confirmar) detalle::tras_confirmar();
    imprimir("9. Recalculando motores y comparando antes/después...");
    orq::ResultadoAnalisis analisis;
    try {
        analisis = orq::analizar_tras_cargar(empresa_id, carga_id, anteriores,
                                             [](const std::string& paso) { imprimir("   " + paso); });
    } catch (const std::exception& e) {
        return terminar_pendiente(carga_id, core::plataforma::explicar(e));
    }
    // The state printed is the one stored for the load; the quality sentence
    // comes from the stored record when the analysis gives none.
    AnalisisGuardado guardado;
    try {
        guardado = leer_analisis_guardado(carga_id);
    } catch (const std::exception&) {
        // The analysis' own answer stands in for the stored one.
    }
    // A row still PROCESANDO after this process' own analysis returned is a
    // mark its failure could not write (a store held by another writer):
    // the analysis' own answer is the state.
    const std::string estado = guardado.estado && *guardado.estado != "PROCESANDO" ? *guardado.estado : analisis.estado;
    imprimir("   Estado análisis comercial: " + estado);
    const std::string calidad = analisis.resumen_calidad();
    imprimir(calidad.empty() ? calidad_datos_v3::resumen_calidad(guardado.calidad_datos) : calidad);
    for (const auto& a : analisis.advertencias) imprimir("AVISO | " + a);
    if (estado == "COMPLETADO" && !analisis.error_evaluacion.empty()) {
        imprimir("AVISO | " + std::string(servicios::orquestador_evolucion_v1::MENSAJE_SIN_EVALUACION) + " " +
                 analisis.error_evaluacion);
    } else if (estado == "COMPLETADO") {
        imprimir("   Casos evaluados: " + std::to_string(analisis.oportunidades_base));
        imprimir("   Tocados por la carga: " + std::to_string(analisis.oportunidades_afectadas));
        imprimir("   Cubiertas: " + std::to_string(analisis.cubiertas));
        imprimir("   Mejora parcial: " + std::to_string(analisis.mejoras_parciales));
        imprimir("   Empeoraron: " + std::to_string(analisis.empeoraron));
        imprimir("   Siguen pendientes: " + std::to_string(analisis.siguen_pendientes));
        imprimir("   Nuevas alertas: " + std::to_string(analisis.nuevas_alertas));
    } else if (estado == orq::ESTADO_SIN_DATOS) {
        imprimir("   La carga quedó guardada sin análisis comercial.");
    } else if (analisis.carga_pendiente) {
        imprimir("   La carga quedó guardada; su análisis espera el de la carga " +
                 std::to_string(*analisis.carga_pendiente) + ".");
    } else {
        imprimir("   La carga quedó guardada; el análisis requiere reintento.");
        if (!analisis.error.empty()) imprimir("   Detalle: " + analisis.error);
    }

    imprimir("");
    imprimir(igual);
    imprimir(" CARGA COMPLETADA");
    imprimir(igual);
    imprimir("");
    imprimir(etiqueta("Carga ID:", 24) + std::to_string(carga_id));
    imprimir(etiqueta("Tipo de carga:") + tipo_carga);
    imprimir("");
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
    imprimir("Periodo: " + fila.fecha_minima.value_or("—") + " a " + fila.fecha_maxima.value_or("—"));
    imprimir(etiqueta("Venta neta almacenada:") + core::plataforma::dinero(fila.venta_neta.value_or(0.0)));
    // A file without that column stores none: said as the mapping says it.
    imprimir(etiqueta("Venta con impuestos:") + (fila.venta_con_impuestos
                                                     ? core::plataforma::dinero(*fila.venta_con_impuestos)
                                                     : std::string("No disponible")));
    std::vector<std::string> avisos_finales = carga.avisos_lectura;
    if (const std::string aviso = detalle::aviso_sin_fecha(ventas.filas_sin_fecha, carga.filas_fecha_ilegible);
        !aviso.empty())
        avisos_finales.push_back(aviso);
    // The console asks nothing: the lines are stored and the notice says so.
    if (const std::string aviso = detalle::aviso_lineas_reescritas(carga.lineas_reescritas, true); !aviso.empty())
        avisos_finales.push_back(aviso);
    if (!avisos_finales.empty()) imprimir("");
    for (const auto& aviso : avisos_finales) imprimir("AVISO | " + aviso);
    // A load whose lines cannot feed the engines is no pending analysis: it is
    // said, and nothing is promised.
    if (analisis.carga_pendiente) return terminar_en_espera(carga_id, *analisis.carga_pendiente, analisis.error);
    if (estado == orq::ESTADO_SIN_DATOS) {
        imprimir("");
        imprimir("AVISO | La carga " + std::to_string(carga_id) + " quedó guardada sin análisis comercial. " +
                 (guardado.mensaje_error.empty() ? analisis.error : guardado.mensaje_error));
    } else if (estado != "COMPLETADO")
        return terminar_pendiente(carga_id, guardado.mensaje_error.empty()
                                                ? analisis.error
                                                : core::plataforma::describir_texto(guardado.mensaje_error));
    imprimir("");
    imprimir("OK | SQLite actualizado correctamente.");
    imprimir("");
    return IMPORTACION_COMPLETA;
}

}  // namespace core::importador

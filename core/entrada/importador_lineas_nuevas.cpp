// Whether a file adds anything to the store: a load with no importable line,
// or whose lines are all stored already (the same export saved again), is
// refused before anything is written.
#include <SQLiteCpp/Statement.h>

#include "core/almacen/database.hpp"
#include "core/entrada/importador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::importador::detalle {

namespace {

using core::plataforma::ErrorCargaRepetida;
using core::plataforma::ErrorValor;
using core::plataforma::miles_entero;

// Dated lines that a commit would store (sales and adjustments, when the
// table is classified).
std::int64_t lineas_con_fecha(const TablaCeldas& t) {
    const ColumnaCeldas& fecha = t.columna("fecha");
    const ColumnaCeldas* tratamiento = t.buscar("tratamiento_movimiento");
    std::int64_t n = 0;
    for (std::size_t i = 0; i < t.filas(); ++i) {
        if (fecha.celda(i).falta()) continue;
        if (tratamiento) {
            const auto v = tratamiento->celda(i);
            if (v.tipo != core::plataforma::TipoCelda::texto || (v.texto != "VENTA" && v.texto != "AJUSTE")) continue;
        }
        ++n;
    }
    return n;
}

// Fewer stored lines in the file's period than dated lines in the file: at
// least one of them is new (each stored line matches at most one line of
// the file). Answers the usual case, a later period, without fingerprints.
bool periodo_con_espacio(SQLite::Database& con, std::int64_t empresa_id, const TablaCeldas& t) {
    const auto [desde, hasta] = periodo(t);
    if (!desde || !hasta) return false;
    SQLite::Statement q(con, "SELECT COUNT(*) FROM ventas WHERE empresa_id=? AND fecha BETWEEN ? AND ?");
    q.bind(1, static_cast<int64_t>(empresa_id));
    q.bind(2, *desde);
    q.bind(3, *hasta);
    return q.executeStep() && q.getColumn(0).getInt64() < lineas_con_fecha(t);
}

}  // namespace

void exigir_lineas_importables(const TablaCeldas& clasificado) {
    if (contar_tratamiento(clasificado, "VENTA") + contar_tratamiento(clasificado, "AJUSTE") +
            contar_tratamiento(clasificado, "REVISAR") >
        0)
        return;
    throw ErrorValor(clasificado.filas() == 0
                         ? "El archivo no tiene líneas de venta: solo trae encabezados. Elige el archivo con las "
                           "ventas del periodo; no se guardó información."
                         : "Ninguna de las " + miles_entero(static_cast<std::int64_t>(clasificado.filas())) +
                               " líneas del archivo es una venta o un ajuste importable. Revisa el archivo o el "
                               "mapeo de columnas; no se guardó información.");
}

void exigir_lineas_nuevas(SQLite::Database& conexion, std::int64_t empresa_id, const TablaCeldas& importables,
                          std::int64_t lineas_archivo) {
    if (periodo_con_espacio(conexion, empresa_id, importables)) return;
    const ColumnaCeldas& fecha = importables.columna("fecha");
    const ColumnaCeldas& huella = importables.columna("huella_registro");
    const ColumnaCeldas& ocurrencia = importables.columna("ocurrencia_huella");
    // A line is found by its key, led by its date (the fingerprint's first field).
    SQLite::Statement q(conexion,
                        "SELECT 1 FROM ventas WHERE empresa_id=? AND fecha=? AND huella_registro=? AND "
                        "ocurrencia_huella=?");
    std::int64_t guardadas = 0;
    for (std::size_t i = 0; i < importables.filas(); ++i) {
        if (fecha.celda(i).falta()) continue;  // never stored: no date
        q.reset();
        q.bind(1, static_cast<int64_t>(empresa_id));
        enlazar_valor(q, 2, valor_sql(fecha.celda(i)));
        q.bind(3, std::string(huella.texto(i)));
        q.bind(4, static_cast<int64_t>(ocurrencia.entero(i)));
        if (!q.executeStep()) return;  // a new line: the file is a load
        ++guardadas;
    }
    if (guardadas == 0) return;  // nothing dated: told by the readability check
    // The file's other lines are never stored: left out by their movement
    // (a cancelled document, a sample), or without a date.
    const std::int64_t excluidas = lineas_archivo - static_cast<std::int64_t>(importables.filas());
    const std::int64_t sin_fecha = static_cast<std::int64_t>(importables.filas()) - guardadas;
    const std::int64_t otras = excluidas + sin_fecha;
    std::string cuales;
    if (otras > 0) {
        std::string partes;
        if (excluidas > 0) partes = miles_entero(excluidas) + (excluidas == 1 ? " excluida" : " excluidas");
        if (sin_fecha > 0) partes += (partes.empty() ? "" : " y ") + miles_entero(sin_fecha) + " sin fecha";
        cuales = "; " + std::string(otras == 1 ? "la otra" : "las otras " + miles_entero(otras)) + " de sus " +
                 miles_entero(lineas_archivo) + " líneas no " + (otras == 1 ? "se guardaría" : "se guardarían") + " (" +
                 partes + ")";
    }
    throw ErrorCargaRepetida((guardadas == 1
                                  ? std::string(otras > 0 ? "La línea que el archivo guardaría ya está guardada"
                                                          : "La línea del archivo ya está guardada")
                                  : "Las " + miles_entero(guardadas) +
                                        (otras > 0 ? " líneas que el archivo guardaría ya están guardadas"
                                                   : " líneas del archivo ya están guardadas")) +
                             " en el histórico (el archivo ya se cargó, quizá guardado de nuevo con otro nombre)" +
                             cuales + ". No se creó una carga nueva ni se guardó información.");
}

std::int64_t comprobar_carga_nueva(const TablaCeldas& clasificado, const std::string& hash) {
    exigir_lineas_importables(clasificado);
    const auto ruta = database::DB_PATH();
    std::error_code e;
    if (!std::filesystem::exists(ruta, e)) return 0;
    SQLite::Database con = sqlite_context::abrir_lector(ruta);
    if (!con.tableExists("ventas") || !con.tableExists("empresas")) return 0;
    // One snapshot for both checks; rolled back when it ends (it writes nothing).
    sqlite_context::Transaccion lectura(con);
    std::optional<std::int64_t> empresa_id;
    {
        SQLite::Statement q(con, "SELECT empresa_id FROM empresas ORDER BY empresa_id LIMIT 1");
        if (q.executeStep()) empresa_id = q.getColumn(0).getInt64();
    }
    if (!empresa_id) return 0;
    if (!hash.empty() && con.tableExists("cargas") && buscar_archivo_duplicado(con, *empresa_id, hash)) return 0;
    if (!periodo_con_espacio(con, *empresa_id, clasificado))
        exigir_lineas_nuevas(con, *empresa_id, crear_huellas(crear_claves(seleccionar_importables(clasificado))),
                             static_cast<std::int64_t>(clasificado.filas()));
    return contar_lineas_reescritas(con, *empresa_id, clasificado);
}

}  // namespace core::importador::detalle

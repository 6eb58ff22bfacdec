// Load records: file digest, the single company, duplicate files, load
// kind, mapping memory, movement configuration, the load check, and the
// small steps the two import transactions share.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>
#include <tuple>

#include "core/entrada/importador.hpp"
#include "core/entrada/lector.hpp"
#include "core/entrada/normalizador.hpp"
#include "core/entrada/validador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/hash.hpp"

namespace core::importador {

using core::plataforma::TipoCelda;

// Supplies the steps around an import: identifying the file and the company, keeping the load
// record, selecting lines and wording the notices. insertar_carga opens a load as PROCESANDO and
// completar_carga turns it into COMPLETADA; the duplicate search and the load kind look at
// completed loads only. On the table side, seleccionar_importables keeps the VENTA and AJUSTE
// lines together with their source row, which revisar_legibilidad needs to match unreadable rows.
// ultima_venta_id, taken before the sales go in, gives validar_carga its lower bound. No function
// here opens a transaction.
std::string calcular_hash_archivo(const std::filesystem::path& ruta_archivo) {
    return plataforma::sha256_archivo(ruta_archivo);
}

// The name is used only when the table is empty; a company already stored keeps its own name and
// its id is returned.
std::int64_t obtener_o_crear_empresa(SQLite::Database& conexion, const std::string& nombre_empresa) {
    std::vector<std::int64_t> ids;
    {
        // Two rows are enough to tell a single company from several. The inner block ends the read
        // before the insert is prepared.
        SQLite::Statement q(conexion, "SELECT empresa_id FROM empresas ORDER BY empresa_id LIMIT 2");
        while (q.executeStep()) ids.push_back(q.getColumn(0).getInt64());
    }
    // More than one company stops the import here, before anything is written.
    if (ids.size() >= 2) {
        throw plataforma::ErrorValor("DORVA utiliza una sola empresa. La base requiere revisión antes de importar.");
    }
    if (ids.size() == 1) return ids.front();
    SQLite::Statement ins(conexion, "INSERT INTO empresas (nombre, moneda) VALUES (?, 'MXN')");
    ins.bind(1, nombre_empresa);
    ins.exec();
    return conexion.getLastInsertRowid();
}

// Nothing means that there is no company or more than one; a single company with a null name gives
// an empty text instead.
std::optional<std::string> nombre_empresa_unica(SQLite::Database& conexion) {
    SQLite::Statement q(conexion, "SELECT COALESCE(nombre,'') FROM empresas ORDER BY empresa_id LIMIT 2");
    std::vector<std::string> nombres;
    while (q.executeStep()) nombres.push_back(q.getColumn(0).getString());
    if (nombres.size() != 1) return std::nullopt;
    return nombres.front();
}

// Matches on content, so a renamed copy is found and an edited file under the same name is not. A
// load that never reached COMPLETADA does not count, which leaves the file free to be imported
// again.
std::optional<CargaExistente> buscar_archivo_duplicado(SQLite::Database& conexion, std::int64_t empresa_id,
                                                       const std::string& hash_archivo) {
    SQLite::Statement q(conexion,
                        "SELECT carga_id, nombre_archivo, fecha_carga FROM cargas "
                        "WHERE empresa_id=? AND hash_archivo=? AND estado='COMPLETADA' LIMIT 1");
    q.bind(1, empresa_id);
    q.bind(2, hash_archivo);
    if (!q.executeStep()) return std::nullopt;
    CargaExistente c;
    c.carga_id = q.getColumn(0).getInt64();
    c.nombre_archivo = q.getColumn(1).getString();
    // A null date stays unset in the result.
    if (!q.getColumn(2).isNull()) c.fecha_carga = q.getColumn(2).getString();
    return c;
}

// To be asked before the current load is completed, or that load would count itself and a first
// import would come out as INCREMENTAL.
std::string obtener_tipo_carga(SQLite::Database& conexion, std::int64_t empresa_id) {
    SQLite::Statement q(conexion, "SELECT COUNT(*) FROM cargas WHERE empresa_id=? AND estado='COMPLETADA'");
    q.bind(1, empresa_id);
    // COUNT without GROUP BY returns one row even for an empty table, so the step needs no check.
    q.executeStep();
    return q.getColumn(0).getInt64() == 0 ? "INICIAL" : "INCREMENTAL";
}

// Keeps one mapping per company and field: a new proposal overwrites the column, the confidence
// and the confirmation. The upsert relies on a unique key over empresa_id and campo_orbel.
void guardar_mapeos(SQLite::Database& conexion, std::int64_t empresa_id, const Propuestas& propuestas) {
    SQLite::Statement q(conexion,
                        "INSERT INTO mapeos (empresa_id, campo_orbel, campo_origen, confianza, confirmado_usuario) "
                        "VALUES (?, ?, ?, ?, ?) ON CONFLICT(empresa_id, campo_orbel) DO UPDATE SET "
                        "campo_origen=excluded.campo_origen, confianza=excluded.confianza, "
                        "confirmado_usuario=excluded.confirmado_usuario");
    for (const auto& p : propuestas) {
        // A field without a proposed column is skipped, so a mapping remembered from an earlier
        // load survives.
        if (!p.campo_origen || p.campo_origen->empty()) continue;
        q.reset();
        q.clearBindings();
        q.bind(1, empresa_id);
        q.bind(2, p.campo_orbel);
        q.bind(3, *p.campo_origen);
        // NaN stands for no confidence and is written as an explicit null.
        if (std::isnan(p.confianza)) q.bind(4);
        else q.bind(4, p.confianza);
        // A confirmation that was never set is stored as 0, the same as a refusal.
        q.bind(5, p.confirmado_usuario.value_or(false) ? 1 : 0);
        q.exec();
    }
}

// Tries the value kinds in turn; what remains is the empty alternative, bound as null.
void detalle::enlazar_valor(SQLite::Statement& q, int k, const ValorSql& v) {
    if (std::holds_alternative<std::int64_t>(v)) q.bind(k, std::get<std::int64_t>(v));
    else if (std::holds_alternative<double>(v)) q.bind(k, std::get<double>(v));
    else if (std::holds_alternative<std::string>(v)) q.bind(k, std::get<std::string>(v));
    else q.bind(k);
}

namespace {

using detalle::enlazar_valor;

// A flag as an integer (true 1, false 0); missing stays null.
ValorSql bandera(const Celda& c) {
    // Differs from valor_sql for real cells, which become integers here, so 1.0 and true are both
    // stored as 1.
    switch (c.tipo) {
        case TipoCelda::booleano: return std::int64_t{c.booleano ? 1 : 0};
        case TipoCelda::entero: return c.entero;
        case TipoCelda::real:
            // Tested before the cast, since converting NaN to an integer is undefined in C++.
            if (std::isnan(c.real)) return std::monostate{};
            // The cast drops the fraction: 1.0 gives 1 and 0.9 gives 0.
            return static_cast<std::int64_t>(c.real);
        default: return valor_sql(c);
    }
}

// Appends a cell to a comparable key: its kind, then its value (missing
// apart from any text), then a separator.
void agregar_clave(std::string& clave, const ColumnaCeldas& c, std::size_t i) {
    const Celda v = c.celda(i);
    if (v.falta()) {
        clave += '\0';
    } else {
        // The kind in front keeps the text "1" apart from the integer 1, and an empty text apart
        // from a missing cell.
        clave += char('0' + int(v.tipo));
        if (v.tipo == TipoCelda::texto) clave += v.texto;
        else if (v.tipo == TipoCelda::entero) clave += std::to_string(v.entero);
        else clave += plataforma::texto_de(v);
    }
    // Without a separator the pairs "AB", "C" and "A", "BC" would give the same key.
    clave += '\x1F';
}

}  // namespace

// Writes once per distinct combination of the five columns, in order of first appearance. The
// stored row is identified by document type and state alone, so if one pair comes with two
// treatments, the combination that first appears later is the one that remains.
void guardar_config_movimientos(SQLite::Database& conexion, std::int64_t empresa_id, const TablaCeldas& dataframe) {
    const ColumnaCeldas& tipo = dataframe.columna("tipo_documento");
    const ColumnaCeldas& estado = dataframe.columna("estado_documento");
    const ColumnaCeldas& tratamiento = dataframe.columna("tratamiento_movimiento");
    const ColumnaCeldas& afecta = dataframe.columna("afecta_venta");
    const ColumnaCeldas& genera = dataframe.columna("genera_evento_compra");
    SQLite::Statement q(
        conexion,
        "INSERT INTO config_movimientos (empresa_id, valor_origen, tratamiento, afecta_venta, "
        "genera_evento_compra, activo) VALUES (?, ?, ?, ?, ?, 1) "
        "ON CONFLICT(empresa_id, valor_origen) DO UPDATE SET tratamiento=excluded.tratamiento, "
        "afecta_venta=excluded.afecta_venta, genera_evento_compra=excluded.genera_evento_compra, activo=1");
    // Combinations already written; a large file usually repeats few of them, and the repeats cost
    // no statement.
    std::unordered_set<std::string> vistas;
    std::string clave;
    for (std::size_t i = 0; i < dataframe.filas(); ++i) {
        clave.clear();
        for (const ColumnaCeldas* c : {&tipo, &estado, &tratamiento, &afecta, &genera}) agregar_clave(clave, *c, i);
        if (vistas.count(clave)) continue;
        vistas.insert(clave);
        // A missing cell becomes an empty text here, so that valor_origen is never null.
        auto texto = [&](const ColumnaCeldas& c) {
            return c.celda(i).falta() ? std::string() : plataforma::texto_de(c.celda(i));
        };
        q.reset();
        q.clearBindings();
        q.bind(1, empresa_id);
        // Type "FACTURA" with state "VIGENTE" gives "FACTURA | VIGENTE"; with a missing state it
        // gives "FACTURA | ". The separator is part of the stored key, and changing it would
        // orphan existing rows.
        q.bind(2, texto(tipo) + " | " + texto(estado));
        enlazar_valor(q, 3, valor_sql(tratamiento.celda(i)));
        enlazar_valor(q, 4, bandera(afecta.celda(i)));
        enlazar_valor(q, 5, bandera(genera.celda(i)));
        q.exec();
    }
}

// Highest sale id so far, 0 for an empty table. Take it before inserting the sales of a load,
// because validar_carga counts only ids above it.
std::int64_t ultima_venta_id(SQLite::Database& conexion) {
    SQLite::Statement q(conexion, "SELECT COALESCE(MAX(venta_id),0) FROM ventas");
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

// Summarises what the database really holds for the load rather than what was meant to be
// inserted. A sale has to lie above the given id and also carry this company and load. The
// distinct counts leave out null client and product ids.
FilaValidacion validar_carga(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t carga_id,
                             std::int64_t despues_de_venta) {
    SQLite::Statement q(conexion,
                        "SELECT COUNT(*), COUNT(DISTINCT cliente_id_orbel), COUNT(DISTINCT producto_id_orbel), "
                        "MIN(fecha), MAX(fecha), SUM(venta_neta), SUM(venta_con_impuestos), "
                        "SUM(CASE WHEN tratamiento_movimiento='VENTA' THEN 1 ELSE 0 END), "
                        "SUM(CASE WHEN tratamiento_movimiento='AJUSTE' THEN 1 ELSE 0 END) "
                        "FROM ventas WHERE venta_id>? AND empresa_id=? AND carga_id=?");
    q.bind(1, despues_de_venta);
    q.bind(2, empresa_id);
    q.bind(3, carga_id);
    q.executeStep();
    FilaValidacion f;
    f.lineas = q.getColumn(0).getInt64();
    f.clientes = q.getColumn(1).getInt64();
    f.productos = q.getColumn(2).getInt64();
    // Over no rows SQL gives null for MIN, MAX and SUM but 0 for COUNT. The checks from here on
    // leave the fields of f at their initial values in that case.
    if (!q.getColumn(3).isNull()) f.fecha_minima = q.getColumn(3).getString();
    if (!q.getColumn(4).isNull()) f.fecha_maxima = q.getColumn(4).getString();
    if (!q.getColumn(5).isNull()) f.venta_neta = q.getColumn(5).getDouble();
    if (!q.getColumn(6).isNull()) f.venta_con_impuestos = q.getColumn(6).getDouble();
    // This is a SUM as well, so it is null, not 0, when the load has no rows.
    if (!q.getColumn(7).isNull()) f.lineas_venta = q.getColumn(7).getInt64();
    if (!q.getColumn(8).isNull()) f.lineas_ajuste = q.getColumn(8).getInt64();
    return f;
}

// ---- shared steps ------------------------------------------------------------------

namespace detalle {

// Hook shared by the whole process and empty unless someone sets it. What it throws passes through
// marcar to the import step that called it, so a failure can be provoked at a named point.
std::function<void(std::string_view punto)> punto_de_fallo;

void marcar(std::string_view punto) {
    if (punto_de_fallo) punto_de_fallo(punto);
}

// A negative cache_size is read by SQLite as KiB, a positive one as pages. The setting belongs to
// this connection and is not saved in the database.
void preparar_conexion_importacion(SQLite::Database& conexion) {
    conexion.exec("PRAGMA cache_size = -" + std::to_string(CACHE_IMPORTACION_KIB));
}

namespace {
// The kind is checked first, so the text is read only from text cells. The comparison is exact:
// "Venta" or "VENTA " does not match "VENTA".
bool es_texto(const ColumnaCeldas& c, std::size_t i, std::string_view valor) {
    return c.tipo(i) == TipoCelda::texto && c.texto(i) == valor;
}
}  // namespace

namespace {

// Returns ascending, distinct positions in the given table; the copying, the source row numbers
// and the row count test below all depend on that.
std::vector<std::size_t> filas_importables(const TablaCeldas& tabla) {
    const ColumnaCeldas& tratamiento = tabla.columna("tratamiento_movimiento");
    std::vector<std::size_t> filas;
    filas.reserve(tabla.filas());
    for (std::size_t i = 0; i < tabla.filas(); ++i) {
        if (es_texto(tratamiento, i, "VENTA") || es_texto(tratamiento, i, "AJUSTE")) filas.push_back(i);
    }
    return filas;
}

// Rebuilds the column cell by cell with the kind of each cell kept, so an integer does not turn
// into text and a null stays null.
ColumnaCeldas copiar_filas(const ColumnaCeldas& c, const std::vector<std::size_t>& filas) {
    ColumnaCeldas copia(c.nombre());
    copia.reservar(filas.size());
    for (std::size_t i : filas) {
        switch (c.tipo(i)) {
            case TipoCelda::nulo: copia.agregar_nulo(); break;
            case TipoCelda::texto: copia.agregar_texto(c.texto(i)); break;
            case TipoCelda::entero: copia.agregar_entero(c.entero(i)); break;
            case TipoCelda::real: copia.agregar_real(c.real(i)); break;
            case TipoCelda::booleano: copia.agregar_booleano(c.booleano(i)); break;
            case TipoCelda::fecha_hora: copia.agregar_fecha_hora(c.fecha_hora(i)); break;
        }
    }
    return copia;
}

void agregar_fila_origen(TablaCeldas& r, const std::vector<std::size_t>& filas) {
    ColumnaCeldas f("fila_origen");
    f.reservar(filas.size());
    for (std::size_t i : filas) f.agregar_entero(TablaCeldas::fila_origen(i));
    r.agregar_columna(std::move(f));
}

}  // namespace

TablaCeldas seleccionar_importables(const TablaCeldas& tabla) {
    const std::vector<std::size_t> filas = filas_importables(tabla);
    TablaCeldas r;
    r.fijar_filas(filas.size());
    r.atributos = tabla.atributos;
    for (const ColumnaCeldas& c : tabla.columnas()) r.agregar_columna(copiar_filas(c, filas));
    // An existing fila_origen was already copied by the loop with its own numbers, which must not
    // be replaced by positions.
    if (!tabla.tiene("fila_origen")) agregar_fila_origen(r, filas);
    return r;
}

// Same result as the copying overload, but it uses up the source table to keep memory low.
TablaCeldas seleccionar_importables(TablaCeldas&& tabla) {
    const std::vector<std::size_t> filas = filas_importables(tabla);
    // Asked now because the table is moved away or emptied before the answer is needed.
    const bool tenia_fila_origen = tabla.tiene("fila_origen");
    TablaCeldas r;
    // The positions are distinct, so equal counts mean that every line was chosen.
    if (filas.size() == tabla.filas()) {
        r = std::move(tabla);  // every line goes in: nothing to copy
    } else {
        // Column by column, each source column released once copied: the
        // table never lives twice.
        r.fijar_filas(filas.size());
        r.atributos = tabla.atributos;
        for (std::size_t j = 0; j < tabla.num_columnas(); ++j) {
            r.agregar_columna(copiar_filas(tabla.columna(j), filas));
            // An empty column of the same name takes its place, which frees the cells while the
            // column count and the indexes of the loop stay as they are.
            tabla.columna_mutable(j) = ColumnaCeldas(tabla.columna(j).nombre());
        }
        tabla = TablaCeldas{};
    }
    // filas still holds the original positions, so the numbering is right even though the source
    // table is gone by now.
    if (!tenia_fila_origen) agregar_fila_origen(r, filas);
    return r;
}

std::int64_t contar_tratamiento(const TablaCeldas& tabla, std::string_view valor) {
    const ColumnaCeldas& tratamiento = tabla.columna("tratamiento_movimiento");
    std::int64_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (std::size_t i = 0; i < tabla.filas(); ++i) n += es_texto(tratamiento, i, valor);
    return n;
}

// Smallest and largest text date, in text order; cells of another kind are ignored. Both ends are
// empty if no line has a text date, and insertar_carga then stores nulls.
std::pair<std::optional<std::string>, std::optional<std::string>> periodo(const TablaCeldas& tabla) {
    const ColumnaCeldas& fecha = tabla.columna("fecha");
    std::optional<std::string_view> minimo, maximo;
    for (std::size_t i = 0; i < tabla.filas(); ++i) {
        if (fecha.tipo(i) != TipoCelda::texto) continue;
        const std::string_view f = fecha.texto(i);
        if (!minimo || f < *minimo) minimo = f;
        if (!maximo || f > *maximo) maximo = f;
    }
    // Copies the views, which would otherwise point into a table the caller may release.
    std::pair<std::optional<std::string>, std::optional<std::string>> r;
    if (minimo) r.first = std::string(*minimo);
    if (maximo) r.second = std::string(*maximo);
    return r;
}

// Numbers the lines by their present position, so it has to run before lines are dropped or
// reordered.
void fijar_fila_origen(TablaCeldas& tabla) {
    ColumnaCeldas f("fila_origen");
    f.reservar(tabla.filas());
    for (std::size_t i = 0; i < tabla.filas(); ++i) f.agregar_entero(TablaCeldas::fila_origen(i));
    tabla.agregar_columna(std::move(f));
}

// Opens the load with zero imported and duplicate lines, to be filled in by completar_carga. The
// returned id is what identifies the load there and in validar_carga.
std::int64_t insertar_carga(SQLite::Database& conexion, std::int64_t empresa_id, const std::string& nombre_archivo,
                            const std::string& hash_archivo, const std::optional<std::string>& fecha_minima,
                            const std::optional<std::string>& fecha_maxima, std::int64_t filas_archivo,
                            std::int64_t filas_excluidas, const std::string& tipo_carga) {
    SQLite::Statement q(conexion,
                        "INSERT INTO cargas (empresa_id, nombre_archivo, hash_archivo, fecha_minima, fecha_maxima, "
                        "filas_archivo, filas_importadas, filas_excluidas, filas_duplicadas, estado, tipo_carga) "
                        "VALUES (?, ?, ?, ?, ?, ?, 0, ?, 0, 'PROCESANDO', ?)");
    q.bind(1, empresa_id);
    q.bind(2, nombre_archivo);
    q.bind(3, hash_archivo);
    // A period without dates is stored as null, not as an empty text.
    if (fecha_minima) q.bind(4, *fecha_minima);
    else q.bind(4);
    if (fecha_maxima) q.bind(5, *fecha_maxima);
    else q.bind(5);
    q.bind(6, filas_archivo);
    q.bind(7, filas_excluidas);
    q.bind(8, tipo_carga);
    q.exec();
    return conexion.getLastInsertRowid();
}

// Belongs at the end of the import: from here on the file hash counts as a duplicate and the next
// load is INCREMENTAL.
void completar_carga(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t carga_id,
                     std::int64_t filas_insertadas, std::int64_t filas_duplicadas) {
    {
        SQLite::Statement q(conexion,
                            "UPDATE cargas SET filas_importadas=?, filas_duplicadas=?, estado='COMPLETADA' "
                            "WHERE carga_id=?");
        q.bind(1, filas_insertadas);
        q.bind(2, filas_duplicadas);
        q.bind(3, carga_id);
        q.exec();
    }
    // CURRENT_TIMESTAMP is in UTC in SQLite, not local time.
    SQLite::Statement q(conexion, "UPDATE empresas SET fecha_ultima_carga=CURRENT_TIMESTAMP WHERE empresa_id=?");
    q.bind(1, empresa_id);
    q.exec();
}

namespace {

// "1 línea importable" or "{n} líneas importables", and the verb after it in
// the same number: the notices are read for a single bad line as often as for many.
std::string lineas_importables(std::int64_t n) {
    return plataforma::miles_entero(n) + (n == 1 ? " línea importable" : " líneas importables");
}

// Returns one of the two pointers it was given, so the texts must outlive the use of the result;
// string literals do.
const char* segun(std::int64_t n, const char* singular, const char* plural) { return n == 1 ? singular : plural; }

}  // namespace

// Reports the undated lines that no other notice has mentioned: 5 undated with 2 already reported
// gives a notice for 3. An empty result means there is nothing to say.
std::string aviso_sin_fecha(std::int64_t filas_sin_fecha, std::int64_t ya_avisadas) {
    // A negative count of earlier notices is taken as 0 and cannot raise the total.
    const std::int64_t sin_fecha = filas_sin_fecha - std::max<std::int64_t>(ya_avisadas, 0);
    if (sin_fecha <= 0) return {};
    return lineas_importables(sin_fecha) +
           segun(sin_fecha, " no se guardó porque no tiene fecha.", " no se guardaron porque no tienen fecha.");
}

// Either throws, when the validator refuses the table, or returns one notice per affected field
// and one for invalid bytes. A table with lines needs fila_origen and every column listed below,
// even where nothing is unreadable.
std::vector<std::string> revisar_legibilidad(const TablaCeldas& importables, std::int64_t* fechas_ilegibles) {
    std::vector<std::string> avisos;
    // Cleared first, so the caller reads 0 on the early return and when the date has no notice.
    if (fechas_ilegibles) *fechas_ilegibles = 0;
    if (importables.filas() == 0) return avisos;
    // The refusal comes before any notice is built, so the caller gets the reason alone.
    if (const std::string rechazo = validador::rechazo_por_ilegibles(importables, true); !rechazo.empty())
        throw plataforma::ErrorValor(rechazo + " No se guardó información.");
    const auto atributo = importables.atributos.find(normalizador::ATRIBUTO_ILEGIBLES);
    const ColumnaCeldas& fila_origen = importables.columna("fila_origen");
    struct Campo {
        // Serves both as the column name in the table and as the key of the field in the attribute
        // on unreadable values.
        const char* clave;
        const char* nombre;            // as the messages say it
        const char* articulo;          // "una fecha", "un costo unitario"
        const char* consecuencia;      // of a partly unreadable field, after the count
        const char* consecuencia_una;  // the same for a single line
        // Filled in for the unit cost, the total cost and the unit price; it words the part of a
        // mixed notice about lines left without a value.
        const char* sin_valor = "";    // how lines are stored without it, where a derivation may fill it
    };
    // The order of this list is the order of the notices. Each text is given for several lines and
    // for one, because Spanish changes the verb as well as the noun.
    for (const Campo& campo :
         {Campo{"fecha", "fecha", "una", "; esas líneas no se guardaron", "; esa línea no se guardó"},
          Campo{"venta_neta", "venta neta", "una", "; se guardaron sin venta neta", "; se guardó sin venta neta"},
          Campo{"cantidad", "cantidad", "una", "; se guardaron sin cantidad", "; se guardó sin cantidad"},
          Campo{"costo_unitario", "costo unitario", "un", "; se guardaron sin ese costo", "; se guardó sin ese costo",
                "sin ese costo"},
          Campo{"costo_total", "costo total", "un", "; se guardaron sin ese costo", "; se guardó sin ese costo",
                "sin ese costo"},
          Campo{"venta_bruta", "venta bruta", "una", "; se guardaron sin venta bruta", "; se guardó sin venta bruta"},
          Campo{"venta_con_impuestos", "venta con impuestos", "una", "; se guardaron sin venta con impuestos",
                "; se guardó sin venta con impuestos"},
          Campo{"precio_unitario", "precio unitario", "un", "; se guardaron sin ese precio",
                "; se guardó sin ese precio", "sin ese precio"},
          Campo{"tipo_cambio", "tipo de cambio", "un", "; se guardaron sin tipo de cambio",
                "; se guardó sin tipo de cambio"}}) {
        const ColumnaCeldas& leido = importables.columna(campo.clave);
        const nlohmann::ordered_json* registro = nullptr;
        if (atributo != importables.atributos.end() && atributo->second.contains(campo.clave))
            registro = &atributo->second[campo.clave];
        const std::string columna = registro ? registro->value("columna", std::string()) : std::string();
        const std::string ejemplo =
            registro && (*registro)["ejemplo"].is_string() ? (*registro)["ejemplo"].get<std::string>() : std::string();
        // A field without a record or without an example text gets no notice, since the sentence
        // quotes the example.
        if (!registro || ejemplo.empty()) continue;
        // the unreadable lines that are importable (both lists ascend by
        // source row): stored without the value, or with the one a
        // derivation gave them
        const auto& filas = (*registro)["filas"];
        // Walks both lists side by side in one pass. With unreadable rows 4, 7, 9 and kept rows 4,
        // 8, 9, rows 4 and 9 are counted and 7 is skipped because it was not importable.
        std::int64_t ilegibles = 0, derivadas = 0;
        std::size_t k = 0;
        for (std::size_t i = 0; i < importables.filas() && k < filas.size(); ++i) {
            const std::int64_t fila = fila_origen.entero(i);
            while (k < filas.size() && filas[k].get<std::int64_t>() < fila) ++k;
            // A null cell is still without a value; a filled one on an unreadable row was given
            // its value by a derivation.
            if (k < filas.size() && filas[k].get<std::int64_t>() == fila) ++(leido.es_nulo(i) ? ilegibles : derivadas);
        }
        if (ilegibles + derivadas == 0) continue;
        // Counts only the lines whose date is still null, which is the kind of figure
        // aviso_sin_fecha subtracts as already reported.
        if (fechas_ilegibles && std::string_view(campo.clave) == "fecha") *fechas_ilegibles = ilegibles;
        const std::int64_t total = ilegibles + derivadas;
        std::string consecuencia = segun(total, campo.consecuencia_una, campo.consecuencia);
        // Replaces the standard ending once a derivation has filled some lines. With 3 derived and
        // 2 empty unit costs it reads "; 3 se guardaron", the formula, then "y 2 sin ese costo";
        // with none empty it names just the formula.
        if (derivadas > 0) {
            const std::string formula(normalizador::derivacion(campo.clave));
            consecuencia = ilegibles == 0 ? segun(total, "; se guardó ", "; se guardaron ") + formula
                                          : "; " + plataforma::miles_entero(derivadas) +
                                                segun(derivadas, " se guardó ", " se guardaron ") + formula + " y " +
                                                plataforma::miles_entero(ilegibles) + " " + campo.sin_valor;
        }
        avisos.push_back(lineas_importables(total) + segun(total, " tiene ", " tienen ") + campo.articulo + " " +
                         campo.nombre + " que no se puede leer en la columna '" + columna + "' (por ejemplo '" +
                         ejemplo + "')" + consecuencia + ".");
    }
    // Lines of a UTF-8 file holding bytes that are not UTF-8: their texts keep
    // the replacement character in place of each byte.
    if (const auto b = importables.atributos.find(lector::ATRIBUTO_BYTES_INVALIDOS);
        b != importables.atributos.end() && b->second.contains("filas")) {
        // A set, so the listed rows may come in any order or repeated without affecting the count.
        std::set<std::int64_t> filas;
        for (const auto& f : b->second["filas"]) filas.insert(f.get<std::int64_t>());
        std::vector<std::int64_t> afectadas;
        // Goes through the importable lines, so damaged rows that were left out are not reported,
        // and the list follows table order.
        for (std::size_t i = 0; i < importables.filas(); ++i)
            if (filas.count(fila_origen.entero(i))) afectadas.push_back(fila_origen.entero(i));
        if (!afectadas.empty()) {
            std::string lista;
            // At most ten row numbers are shown: 12 affected lines give ten numbers and an
            // ellipsis, while the count in the sentence still says 12.
            for (std::size_t k = 0; k < afectadas.size() && k < 10; ++k)
                lista += (k ? ", " : "") + std::to_string(afectadas[k]);
            if (afectadas.size() > 10) lista += ", …";
            const auto n = static_cast<std::int64_t>(afectadas.size());
            avisos.push_back(lineas_importables(n) +
                             segun(n, " tiene bytes que no son UTF-8 válido (fila ",
                                   " tienen bytes que no son UTF-8 válido (filas ") +
                             lista + segun(n, "); se guardó", "); se guardaron") +
                             " con el carácter \u00AB\uFFFD\u00BB en lugar de cada byte ilegible.");
        }
    }
    return avisos;
}

}  // namespace detalle

}  // namespace core::importador

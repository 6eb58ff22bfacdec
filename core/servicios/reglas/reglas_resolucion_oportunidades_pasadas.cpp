// The maintenance passes over automatic closures: audit, reopening of the
// latest opportunity of a key, and correction notes on the current one.
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/reglas_resolucion_oportunidades.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/servicios/reglas/vocabulario_casos.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::reglas_resolucion_oportunidades_v18 {

namespace fs = std::filesystem;
namespace lr = core::servicios::lectura_registros;
namespace sc = core::sqlite_context;

namespace {

// The state filter sits outside the ranking, so it tests only the newest opportunity of each key.
// If opportunity 7 is HECHO and opportunity 9 of the same key was detected later and is PENDIENTE,
// row 9 gets rn=1, fails the filter, and the key yields nothing. A missing detection date makes
// datetime() return NULL, which sorts last in descending order; equal dates are settled by the
// higher id.
constexpr const char* SQL_CERRADAS_VIGENTES =
    "WITH ult AS (SELECT o.*,ROW_NUMBER() OVER(PARTITION BY clave_oportunidad ORDER BY "
    "datetime(COALESCE(fecha_deteccion,'')) DESC,oportunidad_id DESC) rn FROM oportunidades o "
    "WHERE clave_oportunidad IS NOT NULL) SELECT * FROM ult WHERE rn=1 AND UPPER(COALESCE(estado,'')) IN "
    "('HECHO','HECHA')";

// The error_code overload answers false instead of throwing when the path cannot be examined, so
// the passes then return an empty result.
bool archivo_existe(const fs::path& db) {
    std::error_code ec;
    return fs::is_regular_file(db, ec);
}

// The rows are all read into memory before the caller starts, so a pass can update oportunidades
// inside its loop without a cursor still open on that table.
std::vector<Registro> cerradas_vigentes(SQLite::Database& c) {
    SQLite::Statement st(c, SQL_CERRADAS_VIGENTES);
    return lr::filas(st);
}

bool tiene_marca(SQLite::Database& c, const std::set<std::string>& columnas_seguimiento, const Valor& oid,
                 const char* patron) {
    // Without the column the query below could not be prepared, so the answer is that no mark
    // exists.
    if (!columnas_seguimiento.contains("comentario")) return false;
    SQLite::Statement st(c,
                         "SELECT 1 FROM seguimiento WHERE oportunidad_id=? AND UPPER(COALESCE(comentario,'')) "
                         "LIKE ? LIMIT 1");
    lr::enlazar(st, 1, oid);
    st.bind(2, patron);
    return st.executeStep();
}

// One automatic follow-up row with the columns the table has. The time of the
// row is the column's own default (UTC, as every other follow-up row).
// Returns whether a row was inserted.
bool insertar_automatico(SQLite::Database& c, const std::set<std::string>& columnas_seguimiento,
                         const ciclo_casos::Decision& decision, const Valor& oid, const Valor& fecha_proxima,
                         const std::string& comentario) {
    // Only the program's own row the case's rule decided: a reopening or a note.
    if (decision.movimiento() != ciclo_casos::Movimiento::reapertura_automatica &&
        decision.movimiento() != ciclo_casos::Movimiento::nota_automatica)
        throw std::logic_error("reglas_resolucion: la decisión no escribe la fila del programa");
    const std::string& estado = decision.estado();
    // Each column travels with its value, so a column the table lacks drops both together. The two
    // empty values are written as explicit nulls.
    const std::vector<std::pair<const char*, Valor>> pares{
        {"oportunidad_id", oid},
        {"estado", Valor{estado}},
        {"usuario", Valor{std::string(seguimiento_orbel::USUARIO_AUTOMATICO)}},
        {"comentario", Valor{comentario}},
        {"resultado_gestion", Valor{}},
        {"fecha_proxima_gestion", fecha_proxima},
    };
    // The three lists grow in step. A table that has only oportunidad_id, estado and comentario
    // gives "oportunidad_id,estado,comentario", "?,?,?" and three values.
    std::string nombres, marcas;
    std::vector<Valor> valores;
    for (const auto& [col, v] : pares) {
        if (!columnas_seguimiento.contains(col)) continue;
        nombres += (nombres.empty() ? "" : ",") + std::string(col);
        marcas += marcas.empty() ? "?" : ",?";
        valores.push_back(v);
    }
    // An INSERT with an empty column list is not valid SQL, so a table with none of these columns
    // gets no row.
    if (valores.empty()) return false;
    // Its order among the loads and its day, as every action records them (`calendario_datos`).
    const bool orden = columnas_seguimiento.contains(calendario_datos::COLUMNA_CARGA_PREVIA) &&
                       columnas_seguimiento.contains(calendario_datos::COLUMNA_DIA);
    // The previous load enters as an SQL expression and not as a parameter, so it is worked out by
    // the insert itself and the count of bound values stays the same.
    if (orden) {
        nombres += std::string(",") + calendario_datos::COLUMNA_CARGA_PREVIA;
        marcas += std::string(",") + calendario_datos::SQL_ULTIMA_CARGA;
    }
    // Only fixed names and constants are joined into the text; the values are bound. RETURNING
    // hands back what the database filled in: the id, the default time and the load.
    SQLite::Statement st(c, "INSERT INTO seguimiento (" + nombres + ") VALUES (" + marcas + ")" +
                                (orden ? " RETURNING seguimiento_id, fecha, carga_previa_id" : ""));
    for (std::size_t i = 0; i < valores.size(); ++i) lr::enlazar(st, static_cast<int>(i + 1), valores[i]);
    if (!orden) {
        st.exec();
        return true;
    }
    if (!st.executeStep()) return false;
    // The returned columns are copied out before the reset, because a statement's row can no
    // longer be read after it.
    const std::int64_t id = st.getColumn(0).getInt64();
    calendario_datos::Movimiento m;
    m.instante = lr::valor_columna(st.getColumn(1));
    // A null load reads as 0 here.
    m.carga_previa_id = st.getColumn(2).getInt64();
    st.reset();
    SQLite::Statement ejecucion(c, "SELECT ejecucion_id FROM oportunidades WHERE oportunidad_id=?");
    lr::enlazar(ejecucion, 1, oid);
    // The run is set only when the opportunity exists and has one; otherwise the field keeps its
    // initial value.
    if (ejecucion.executeStep() && !ejecucion.getColumn(0).isNull()) m.ejecucion_id = ejecucion.getColumn(0).getInt64();
    // The day needs the id of the new row, so it is a second write. The transaction of
    // pasada_escritura covers both, and a failure here removes the row too.
    calendario_datos::Sellador(c).guardar_dia("seguimiento", "seguimiento_id", id, m);
    return true;
}

// A writing pass: nothing without the file or its two tables; otherwise the
// body runs in one immediate transaction, committed at its end and rolled
// back (then rethrown) on any error.
template <class Resultado, class Cuerpo>
Resultado pasada_escritura(const fs::path& db, Cuerpo&& cuerpo) {
    if (!archivo_existe(db)) return Resultado{};
    auto con = sc::abrir_existente(
        db, "No se encontró la base: ",
        {.crear = false, .claves_foraneas = true, .wal = false, .espera_ms = sc::ESPERA_PREDETERMINADA_MS});
    // An immediate transaction takes the write lock before the first read, so the closures
    // selected and the decisions made on them still hold when the updates are written.
    return sc::conexion_cerrada(std::move(con), sc::Transaccion::Modo::inmediata, [&](SQLite::Database& c) {
        Resultado r;
        if (exists(c, "oportunidades") && exists(c, "seguimiento")) cuerpo(c, r);
        return r;
    });
}

}  // namespace

// Reads only. Every counted closure adds one detail line, so evaluados equals validos + invalidos
// + desconocidos and also the size of detalle. Verdicts VALID, INVALID and MANUAL give evaluados
// 2, validos 1, invalidos 1 and two detail lines.
ResultadoAuditoria auditar_cierres(const fs::path& db) {
    ResultadoAuditoria r;
    if (!archivo_existe(db)) return r;
    SQLite::Database c = sc::abrir_lector(fs::absolute(db));
    if (!exists(c, "oportunidades")) return r;
    for (const Registro& opp : cerradas_vigentes(c)) {
        const Veredicto v = evaluar_cierre_automatico(c, opp);
        if (v.resultado == "MANUAL" || v.resultado == "NO_APLICA") continue;
        ++r.evaluados;
        // Any verdict text other than these two counts as unknown.
        if (v.resultado == "VALID") ++r.validos;
        else if (v.resultado == "INVALID") ++r.invalidos;
        else ++r.desconocidos;
        r.detalle.push_back({opp["oportunidad_id"], opp["clave_oportunidad"], opp["detector"], v.resultado, v.motivo});
    }
    return r;
}

// An opportunity must pass four gates to be reopened: an INVALID verdict, a last follow-up written
// by an automatic user, no earlier reopening mark, and a decision that agrees. Failing one skips
// that opportunity and the pass goes on.
ResultadoCorreccion corregir_cierres_invalidos(const fs::path& db) {
    return pasada_escritura<ResultadoCorreccion>(db, [](SQLite::Database& c, ResultadoCorreccion& r) {
        const auto seleccion = cerradas_vigentes(c);
        const auto cs = cols(c, "seguimiento");
        const auto co = cols(c, "oportunidades");
        // The old result is cleared together with the state, so a reopened row does not keep the
        // outcome of its closure.
        const std::string asignaciones =
            co.contains("resultado_gestion") ? "estado='PENDIENTE',resultado_gestion=NULL" : "estado='PENDIENTE'";
        for (const Registro& opp : seleccion) {
            const Veredicto v = evaluar_cierre_automatico(c, opp);
            if (v.resultado != "INVALID") continue;
            const auto ultimo = _last_tracking(c, opp["oportunidad_id"]);
            if (!ultimo || !automatic_user((*ultimo)["usuario"])) continue;
            if (tiene_marca(c, cs, opp["oportunidad_id"], MARCA_REAPERTURA)) continue;
            // What the reopening does to the case, asked first: only DORVA's
            // own closure, with nobody's word on it since, is reopened; a
            // person's closure or word stands, and a case opened since needs none.
            const auto d =
                ciclo_casos::decidir_movimiento_del_sistema(c, lr::entero_o_error(opp["oportunidad_id"]), true);
            // insertar_automatico throws on other kinds of movement, which would roll back the
            // whole pass; checking here skips just this opportunity.
            if (d.movimiento() != ciclo_casos::Movimiento::reapertura_automatica) continue;
            // The decision has to be taken before this update, since it is made from the case as
            // stored in the database.
            SQLite::Statement up(c, "UPDATE oportunidades SET " + asignaciones + " WHERE oportunidad_id=?");
            lr::enlazar(up, 1, opp["oportunidad_id"]);
            up.exec();
            insertar_automatico(
                c, cs, d, opp["oportunidad_id"], Valor{},
                "REAPERTURA AUTOMATICA V18: " + v.motivo + " El cierre anterior se conserva en historial.");
            ++r.corregidos;
        }
    });
}

// For each key whose newest opportunity is open, looks back for the most recent automatic closure
// judged INVALID and leaves a note on the newest one that cites it. It adds follow-up rows and
// does not update oportunidades.
ResultadoHistorico registrar_correcciones_historicas(const fs::path& db) {
    return pasada_escritura<ResultadoHistorico>(db, [](SQLite::Database& c, ResultadoHistorico& r) {
        const auto cs = cols(c, "seguimiento");
        std::vector<std::string> claves;
        {
            // The block ends the statement once the keys are in memory, before any note is
            // written.
            SQLite::Statement st(c,
                                 "SELECT DISTINCT clave_oportunidad FROM oportunidades WHERE clave_oportunidad IS "
                                 "NOT NULL AND TRIM(clave_oportunidad)<>''");
            while (st.executeStep()) claves.push_back(st.getColumn(0).getString());
        }
        for (const auto& clave : claves) {
            SQLite::Statement st(c,
                                 "SELECT * FROM oportunidades WHERE clave_oportunidad=? ORDER BY "
                                 "datetime(COALESCE(fecha_deteccion,'')) DESC, oportunidad_id DESC");
            st.bind(1, clave);
            const auto cadena = lr::filas(st);
            if (cadena.empty()) continue;
            // This reference and the pointer citado both point into cadena, so they are valid only
            // within this turn of the loop.
            const Registro& vigente = cadena.front();
            if (vocabulario_casos::estado_de_cierre(vigente["estado"])) continue;
            const Registro* citado = nullptr;
            Veredicto veredicto_citado;
            // Starts at 1 to skip the current opportunity and stops at the first match. With 12
            // open, 9 HECHO but VALID, and 5 HECHO and INVALID, both closed by an automatic user,
            // the note cites 5.
            for (std::size_t i = 1; i < cadena.size() && !citado; ++i) {
                if (!vocabulario_casos::estado_hecho(cadena[i]["estado"])) continue;
                const auto ultimo = _last_tracking(c, cadena[i]["oportunidad_id"]);
                if (!ultimo || !automatic_user((*ultimo)["usuario"])) continue;
                Veredicto v = evaluar_cierre_automatico(c, cadena[i]);
                if (v.resultado == "INVALID") {
                    citado = &cadena[i];
                    veredicto_citado = std::move(v);
                }
            }
            if (!citado) continue;
            // Forced to an integer here because the std::get below throws on any other type.
            const Valor oid = Valor{lr::entero_o_error(vigente["oportunidad_id"])};
            // The mark is looked for on the current opportunity only, so a later opportunity of
            // the same key can get a note of its own.
            if (tiene_marca(c, cs, oid, MARCA_CORRECCION)) continue;
            // What the note does to the case, asked first: it goes only on an
            // open case nobody holds by an action of theirs; a case a person
            // holds, closed, or spoke on after DORVA's closure keeps its own
            // action in force, whatever its newest row stores.
            const auto d = ciclo_casos::decidir_movimiento_del_sistema(c, std::get<std::int64_t>(oid), false);
            if (d.movimiento() != ciclo_casos::Movimiento::nota_automatica) continue;
            const std::string comentario =
                "CORRECCIÓN AUTOMÁTICA: Se reabre la oportunidad porque el cierre automático anterior (oportunidad " +
                como_texto((*citado)["oportunidad_id"]) + ") no cumplió la condición específica. " +
                veredicto_citado.motivo +
                " El cierre anterior se conserva en historial. [CORRECCION AUTOMATICA POR CONDICION ESPECIFICA]";
            // Counts only rows really inserted.
            if (insertar_automatico(c, cs, d, oid, Valor{}, comentario)) ++r.registradas;
        }
    });
}

}  // namespace core::servicios::reglas_resolucion_oportunidades_v18

// Run persistence: the flow of one stored engine run (operational base,
// engines in operating mode, historical clients out, guarded write) and its
// console report.
#include "core/servicios/evolucion/persistir_ejecucion_orbel.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "core/almacen/database.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/almacen/migrar_persistencia_orbel.hpp"
#include "core/motores/crecer/crecer.hpp"
#include "core/motores/comun/modo_operativo.hpp"
#include "core/motores/proteger/proteger_margen_aislado.hpp"
#include "core/plataforma/cantidades.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/json.hpp"
#include "core/servicios/evolucion/estado_cartera.hpp"
#include "core/servicios/evolucion/reactivacion_operativa.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::persistir_ejecucion_orbel {

namespace pl = core::plataforma;
namespace ec = core::servicios::estado_cartera_v1;
namespace ro = core::servicios::reactivacion_operativa_v1;
using core::plataforma::imprimir;
using core::sqlite_context::Transaccion;

// The purchase events the summary also carries (`eventos_compra`) stay out of the record.
nlohmann::ordered_json ResumenPersistencia::a_json() const {
    nlohmann::ordered_json j;
    j["empresa_id"] = empresa_id;
    j["ejecucion_id"] = ejecucion_id;
    j["ejecucion_anterior_id"] = ejecucion_anterior_id ? nlohmann::ordered_json(*ejecucion_anterior_id) : nullptr;
    j["fecha_corte"] = fecha_corte;
    j["clientes_analizados"] = clientes_analizados;
    j["productos_analizados"] = productos_analizados;
    j["clientes_con_prioridad"] = clientes_con_prioridad;
    j["oportunidades_generadas"] = oportunidades_generadas;
    j["historia_oportunidades_disponible"] = historia_oportunidades_disponible;
    j["validacion_previa"] = validacion_previa;
    j["validacion_post"] = validacion_post;
    j["version_priorizar"] = version_priorizar;
    j["clientes_historicos_excluidos"] = clientes_historicos_excluidos;
    j["diagnostico_margen"] = diagnostico_margen;
    return j;
}

std::filesystem::path obtener_ruta_bd() { return core::database::DB_PATH(); }

SQLite::Database conectar() {
    return sqlite_context::abrir_analisis(obtener_ruta_bd(), "No se encontró la base de datos: ");
}

// A table without an empresa_id column is counted whole, whatever the company. The table name is
// quoted into the text because SQL parameters can stand for values but not for identifiers.
std::int64_t contar_catalogo_empresa(SQLite::Database& conexion, std::string_view tabla, std::int64_t empresa_id) {
    const std::string nombre = sqlite_context::citar_identificador(tabla);
    if (obtener_columnas(conexion, tabla).count("empresa_id")) {
        SQLite::Statement s(conexion, "SELECT COUNT(*) FROM " + nombre + " WHERE empresa_id = ?");
        s.bind(1, static_cast<int64_t>(empresa_id));
        s.executeStep();
        return s.getColumn(0).getInt64();
    }
    return conexion.execAndGet("SELECT COUNT(*) FROM " + nombre).getInt64();
}

// MAX over no rows still gives one row, holding NULL, so the null check is what detects a company
// without runs. Call it before the new run is inserted, or it returns that run itself.
std::optional<std::int64_t> obtener_ejecucion_anterior(SQLite::Database& conexion, std::int64_t empresa_id) {
    SQLite::Statement s(conexion, "SELECT MAX(ejecucion_id) FROM ejecuciones_orbel WHERE empresa_id = ?");
    s.bind(1, static_cast<int64_t>(empresa_id));
    if (!s.executeStep() || s.getColumn(0).isNull()) return std::nullopt;
    return s.getColumn(0).getInt64();
}

// Runs from a destructor too, where an escaping exception would end the process; hence noexcept
// and the catch of everything.
void _limpiar_cache_crecer_operativo() noexcept {
    try {
        core::motores::crecer::limpiar_cache_crecer();
    } catch (...) {
        // An ordinary failure while clearing is ignored: the memo only saves time.
    }
}

namespace {

const std::string REGLA(130, '=');

// What the operational base hands to the later phases once its transaction is over. `operativos`
// and `historicos` add up to the rows of the portfolio, and `reiniciados` counts the operational
// clients with a restart date, so it never exceeds `operativos`.
struct FaseA {
    std::string corte;
    std::vector<ec::EstadoCartera> cartera;
    std::int64_t operativos = 0;
    std::int64_t historicos = 0;
    std::int64_t reiniciados = 0;
    std::shared_ptr<ec::detalle::EventosLeidos> eventos;
    // The engines' context at the cut, from the same pass of the history
    // (null: the engines read their own).
    core::motores::Contexto contexto;
};

// Cut, portfolio, restarts and the operational client base, committed together.
// With `con_contexto`, the company's lines are read once here: the purchase
// days come from them, and once the base is written so does the engines'
// context (the lines `ventas_motor` then gives).
FaseA preparar_base_operativa(std::int64_t empresa_id, const std::optional<std::string>& fecha_corte,
                              bool con_contexto) {
    // The analysis connection lives on this thread only: no lock around each
    // value of the million lines read.
    auto con = conectar();
    // An immediate transaction takes the write lock at the start, so no other writer can change
    // the sales between the reads below and the base written from them.
    Transaccion t(con, Transaccion::Modo::inmediata);
    // The view the engines read is recreated once, here, for the whole run.
    migrar_evolucion_comercial_v1::asegurar_esquema(con);
    // A given cut keeps its first ten characters, the YYYY-MM-DD part, so a time after it is
    // dropped; without one, the latest real sale decides.
    const std::optional<std::string> corte = fecha_corte ? std::optional<std::string>(fecha_corte->substr(0, 10))
                                                         : ec::detalle::ultima_venta_real(con, empresa_id);
    // Catches both a company without real sales and a cut given as empty text, before the old base
    // is deleted.
    if (!corte || corte->empty()) throw pl::ErrorValor("No existe una fecha de corte comercial válida.");
    const auto fecha = ec::detalle::_fecha(corte);  // ErrorValor "Fecha inválida: ..." for a cut that is no date

    FaseA a;
    // Written back from the parsed date, so the rest of the run uses one form of the cut.
    a.corte = pl::texto_iso(*fecha);
    // The real purchase days up to the cut, read once for the portfolio and the restarts.
    std::optional<core::motores::LineasSinFiltrar> lineas;
    if (con_contexto)
        lineas = core::motores::LineasSinFiltrar::leer(
            con, empresa_id,
            core::servicios::clasificacion_comercial_ventas_v1::clausula_venta_real_sin_bonificacion("v"));
    // Both ways give the same kind of events; the lines already in memory spare a second read of
    // the sales.
    auto eventos = lineas ? ec::detalle::eventos_compra_de_lineas(con, *lineas, a.corte)
                          : ec::detalle::eventos_compra_por_cliente(con, empresa_id, a.corte);
    ec::ResultadoCartera cartera =
        ec::detalle::clasificar_cartera_esquema_asegurado(con, empresa_id, a.corte, std::nullopt, false, &eventos);
    // This copy is for the summary and has to be made before `eventos` is moved into the restarts
    // below. The mark is taken in the same transaction as the events, so the two describe the same
    // state of the store.
    a.eventos = std::make_shared<ec::detalle::EventosLeidos>();
    a.eventos->corte = a.corte;
    a.eventos->marca = ec::detalle::marca_eventos(con, empresa_id);
    a.eventos->eventos = eventos;
    const auto reinicios = ro::detalle::persistir_reactivaciones_eventos(con, empresa_id, std::move(eventos));
    // Keeps the latest restart of each client. ISO dates compare as text in date order, and a new
    // entry starts as an empty string, which is less than any date, so the first restart is taken
    // and later ones replace it only if newer.
    std::map<std::int64_t, std::string> ultimo;
    for (const ro::ReactivacionCliente& r : reinicios) {
        const std::string fecha = r.fecha_reactivacion.substr(0, 10);
        auto& actual = ultimo[r.cliente_id_orbel];
        if (fecha > actual) actual = fecha;
    }

    // The company's base is replaced whole, so clients that have since become historical do not
    // linger in it; other companies' rows are untouched.
    SQLite::Statement borrar(con, "DELETE FROM motor_clientes_operativos WHERE empresa_id = ?");
    borrar.bind(1, static_cast<int64_t>(empresa_id));
    borrar.exec();
    SQLite::Statement ins(con,
                          "INSERT INTO motor_clientes_operativos (empresa_id, cliente_id_orbel, fecha_corte, "
                          "estado_cartera, fecha_inicio_operativa, fecha_reactivacion) VALUES (?, ?, ?, ?, ?, ?)");
    for (const ec::EstadoCartera& f : cartera.filas) {
        // Historical clients are counted but get no row, which is what keeps them out of the
        // operational base.
        if (f.estado_cartera == ec::HISTORICA_REACTIVACION) {
            ++a.historicos;
            continue;
        }
        ++a.operativos;
        const auto it = ultimo.find(f.cliente_id_orbel);
        // The restart date, when there is one, fills both fecha_inicio_operativa and
        // fecha_reactivacion; a client who never restarted gets an empty value in both.
        const std::optional<std::string> inicio =
            it == ultimo.end() ? std::nullopt : std::optional<std::string>(it->second);
        if (inicio) ++a.reiniciados;
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        ins.reset();
        ins.bind(1, static_cast<int64_t>(empresa_id));
        ins.bind(2, static_cast<int64_t>(f.cliente_id_orbel));
        ins.bind(3, a.corte);
        ins.bind(4, f.estado_cartera);
        sqlite_context::enlazar(ins, 5, inicio);
        sqlite_context::enlazar(ins, 6, inicio);
        ins.exec();
    }
    // Built after the inserts, on the same connection, so that it can see the base before the
    // commit.
    if (lineas) a.contexto = lineas->contexto(con, pl::fecha_desde_iso(a.corte));
    t.confirmar();
    // Historical rows are still in this list: the caller needs them to know which clients to take
    // out of the engines' tables.
    a.cartera = std::move(cartera.filas);
    return a;
}

// The engines' result is shared and read-only; the diagnostic stays an empty object when nothing
// was captured.
struct FaseB {
    std::shared_ptr<const ResultadoPriorizar> resultado;
    nlohmann::ordered_json diagnostico_margen = nlohmann::ordered_json::object();
};

// The engines in operating mode, with the margin diagnostic captured.
FaseB ejecutar_motores(std::int64_t empresa_id, Fecha corte, const detalle::MotorPriorizar& motor,
                       core::motores::Contexto contexto) {
    core::motores::modo_operativo::GuardaModoOperativo modo(true);
    // Emptied at the start as well as at the end, so this run does not read what an earlier one
    // memoised, nor leave its own entries to a later one.
    _limpiar_cache_crecer_operativo();
    // Destroyed before the mode guard: the memo is emptied, then the flag restored.
    struct LimpiezaFinal {
        ~LimpiezaFinal() { _limpiar_cache_crecer_operativo(); }
    } limpieza;
    // Has to exist before the engines run and be read before it goes out of scope.
    core::motores::proteger::CapturaMargen captura;
    FaseB b;
    // The lines already read are used only if there is a context and the engine can take it;
    // otherwise the engine is called with the company and the cut.
    if (contexto && motor.por_contexto) {
        b.resultado = motor.por_contexto(*contexto);
        // The caller moved its context in, so this lets go of its hold as well.
        contexto.reset();  // the lines go before the result is written
    } else {
        b.resultado = motor.por_corte(empresa_id, corte);
    }
    // A missing result stops the run before the write phase; the guards above still clean up as
    // the exception leaves.
    if (!b.resultado) throw pl::ErrorEjecucion("PRIORIZAR no devolvió resultado.");
    if (const auto datos = captura.datos()) b.diagnostico_margen = *datos;
    return b;
}

// Copies of the two tables without the rows of historical clients.
Tabla sin_historicos(const Tabla& t, const std::unordered_set<std::int64_t>& historicos) {
    // With no client to remove, or no column to tell them by, the rows are all kept. The result is
    // a separate table in either case, so the engines' own stays unchanged.
    if (historicos.empty() || !t.tiene_columna("cliente_id_orbel")) return t.copia();
    pl::Mascara conservar(t.filas(), true);
    for (std::size_t i = 0; i < t.filas(); ++i) {
        // A row whose client id cannot be read as an integer is kept.
        const auto id = entero_o_none(celda(t, "cliente_id_orbel", i));
        if (id && historicos.count(*id)) conservar.fijar(i, false);
    }
    return t.filtrar(conservar);
}

}  // namespace

namespace detalle {

// Runs the four phases in order, with two separate transactions. The operational base is committed
// before the engines start, because an engine called by cut receives no connection and can see
// only committed rows. The run itself is written in the second transaction, so a failure in the
// engines or in the write stores no run, while the base of phase A remains.
ResumenPersistencia persistir_ejecucion_orbel(std::int64_t empresa_id, std::optional<std::string> fecha_corte,
                                              const MotorPriorizar& motor, TiemposFases* tiempos) {
    // A run stored on its own (the console's) waits for a busy store as an analysis does.
    const sqlite_context::EsperaMinima espera(sqlite_context::ESPERA_ANALISIS_MS);
    auto marca = std::chrono::steady_clock::now();
    // Stores the seconds since the previous call in the chosen field and restarts the clock. Calls
    // made 2 and 5 seconds after the start store 2 and 3. The clock moves on even without
    // `tiempos`.
    const auto medir = [&](double TiemposFases::*fase) {
        const auto ahora = std::chrono::steady_clock::now();
        if (tiempos) tiempos->*fase = std::chrono::duration<double>(ahora - marca).count();
        marca = ahora;
    };
    imprimir();
    imprimir(REGLA);
    imprimir(" ORBEL COMERCIAL - EJECUCIÓN Y PERSISTENCIA");
    imprimir(REGLA);
    imprimir();
    imprimir("Ejecutando motores Orbel...");

    // A. Operational base.
    FaseA a = preparar_base_operativa(empresa_id, fecha_corte, static_cast<bool>(motor.por_contexto));
    medir(&TiemposFases::base_operativa);
    imprimir("Cartera operativa para motores: " + pl::cantidad(a.operativos, "cliente", "clientes") +
             "; reactivación histórica excluida: " + pl::miles_entero(a.historicos) +
             "; nueva etapa por reactivación: " + pl::miles_entero(a.reiniciados) + ".");

    // B. Engines.
    const auto corte = pl::fecha_desde_iso(a.corte);
    if (!corte) throw pl::ErrorValor("No existe una fecha de corte comercial válida.");
    // The context is moved, not copied, so `a` no longer holds it afterwards; `b` must outlive
    // `resultado`, which refers into it.
    const FaseB b = ejecutar_motores(empresa_id, *corte, motor, std::move(a.contexto));
    const ResultadoPriorizar& resultado = *b.resultado;
    medir(&TiemposFases::motores);

    // C. Historical clients out (the record itself stays as the engines returned it).
    std::unordered_set<std::int64_t> historicos;
    // Uses the same state test as phase A, so the clients left out of the base are the ones
    // removed here.
    for (const ec::EstadoCartera& f : a.cartera)
        if (f.estado_cartera == ec::HISTORICA_REACTIVACION) historicos.insert(f.cliente_id_orbel);
    const Tabla clientes = sin_historicos(resultado.clientes, historicos);
    const Tabla base = sin_historicos(resultado.base_motor_cliente, historicos);
    medir(&TiemposFases::historicos);

    // D. Guarded write: one transaction from the schema guard to the commit.
    ResumenPersistencia r;
    r.empresa_id = empresa_id;
    r.fecha_corte = pl::texto_iso(resultado.fecha_corte);
    r.version_priorizar = resultado.version;
    r.clientes_historicos_excluidos = a.historicos;
    r.diagnostico_margen = b.diagnostico_margen;
    r.eventos_compra = a.eventos;
    {
        // A new connection for the write: the one of phase A was closed when that function
        // returned.
        auto con = conectar();
        sqlite_context::dimensionar_cache_escritura(con, obtener_ruta_bd());
        Transaccion t(con, Transaccion::Modo::inmediata);
        validar_esquema(con);
        // The check sees the engines' full result, historical clients included, and comes before
        // the first insert.
        r.validacion_previa = validar_salida_orbel(con, resultado).a_json();
        r.clientes_analizados = contar_catalogo_empresa(con, "clientes", empresa_id);
        r.productos_analizados = contar_catalogo_empresa(con, "productos", empresa_id);
        // This and the history below are read before the insert, so the new run counts neither as
        // its own predecessor nor as part of the past.
        r.ejecucion_anterior_id = obtener_ejecucion_anterior(con, empresa_id);
        const auto historia = obtener_historia_oportunidades(con, empresa_id);
        r.historia_oportunidades_disponible = static_cast<std::int64_t>(historia.size());
        // These two counts come from the filtered tables, so they match the rows about to be
        // written; the later check receives them as the expected numbers.
        r.clientes_con_prioridad = static_cast<std::int64_t>(clientes.filas());
        r.oportunidades_generadas = static_cast<std::int64_t>(base.filas());

        static const std::vector<std::string> COLUMNAS_EJECUCION{
            "empresa_id",           "ejecucion_anterior_id", "fecha_corte_datos",      "clientes_analizados",
            "productos_analizados", "version_motor",         "clientes_con_prioridad", "oportunidades_generadas",
            "validacion_critica",   "version_priorizar"};
        // The ten values follow the order of COLUMNAS_EJECUCION, and a change to one list needs
        // the same change in the other. A first run has no predecessor and passes an empty value.
        insertar_multiples(
            con, "ejecuciones_orbel", COLUMNAS_EJECUCION,
            {{sqlite_valor(empresa_id), r.ejecucion_anterior_id ? ValorSql(*r.ejecucion_anterior_id) : ValorSql{},
              sqlite_valor(resultado.fecha_corte), sqlite_valor(r.clientes_analizados),
              sqlite_valor(r.productos_analizados), sqlite_valor(std::string(VERSION_MOTORES)),
              sqlite_valor(r.clientes_con_prioridad), sqlite_valor(r.oportunidades_generadas),
              sqlite_valor(std::int64_t{1}), sqlite_valor(resultado.version)}});
        // Must be read before the next inserts, since SQLite keeps only the last rowid of the
        // connection. The client and opportunity rows below carry this id.
        r.ejecucion_id = con.getLastInsertRowid();

        insertar_multiples(con, "resultado_cliente", COLUMNAS_RESULTADO_CLIENTE(),
                           construir_registros_resultado_cliente(r.ejecucion_id, clientes, base));
        insertar_multiples(con, "oportunidades", COLUMNAS_OPORTUNIDADES(),
                           construir_registros_oportunidades(r.ejecucion_id, base, clientes, historia));
        // Checked inside the transaction, so an exception raised here still undoes the run and its
        // rows.
        r.validacion_post =
            validar_persistencia(con, r.ejecucion_id, r.clientes_con_prioridad, r.oportunidades_generadas).a_json();
        t.confirmar();
    }  // any failure above: rolled back by the transaction, then the connection closes
    // Measured after the block, so the time includes the commit and the closing of the connection.
    medir(&TiemposFases::escritura);
    return r;
}

}  // namespace detalle

// Meant for a summary returned by a finished run, because the closing lines state that the
// transaction was confirmed whatever the summary holds.
void mostrar_resultado(const ResumenPersistencia& resultado) {
    const auto j = resultado.a_json();
    imprimir();
    imprimir(REGLA);
    imprimir(" EJECUCIÓN ORBEL GUARDADA");
    imprimir(REGLA);
    imprimir();
    imprimir("Ejecución ID: " + core::plataforma::texto_legible_json(j["ejecucion_id"]));
    // Printed from the JSON record because a first run has no earlier id, and the record holds
    // null there.
    imprimir("Ejecución anterior ID: " + core::plataforma::texto_legible_json(j["ejecucion_anterior_id"]));
    imprimir("Empresa: " + core::plataforma::texto_legible_json(j["empresa_id"]));
    imprimir("Fecha corte: " + resultado.fecha_corte);
    imprimir();
    imprimir("Clientes analizados: " + pl::miles_entero(resultado.clientes_analizados));
    imprimir("Productos analizados: " + pl::miles_entero(resultado.productos_analizados));
    imprimir("Clientes con prioridad guardados: " + pl::miles_entero(resultado.clientes_con_prioridad));
    imprimir("Oportunidades guardadas: " + pl::miles_entero(resultado.oportunidades_generadas));
    imprimir("Historia de oportunidades disponible: " + pl::miles_entero(resultado.historia_oportunidades_disponible));
    imprimir("Clientes históricos excluidos: " + pl::miles_entero(resultado.clientes_historicos_excluidos));
    imprimir();
    imprimir("VALIDACIÓN PREVIA");
    // Prints whatever keys the check returned, so a new one appears here without a change.
    for (const auto& [clave, valor] : resultado.validacion_previa.items())
        imprimir("  " + clave + ": " + core::plataforma::texto_legible_json(valor));
    imprimir();
    imprimir("VALIDACIÓN POSTERIOR");
    for (const auto& [clave, valor] : resultado.validacion_post.items())
        imprimir("  " + clave + ": " + core::plataforma::texto_legible_json(valor));
    imprimir();
    imprimir("Versión PRIORIZAR: " + resultado.version_priorizar);
    imprimir();
    imprimir("PERSISTENCIA CORRECTA: True");
    imprimir("La transacción fue confirmada.");
    imprimir("Si hubiera ocurrido cualquier error, la ejecución completa habría hecho ROLLBACK.");
}

}  // namespace core::persistir_ejecucion_orbel

/*
 * Fills a benchmark's SQLite store with synthetic sales and, on top of them, a synthetic engine
 * run and follow-up managements. `preparar` has to come first: it points the application folder at
 * the benchmark's own before the other functions open the store at `DB_PATH()`.
 * `escribir_ejecucion` then reads the clients and the latest sale date stored there and returns
 * opportunity ids, which `escribir_gestiones` takes as its targets. Most synthetic values derive
 * from a running index, so the same store and options give the same run.
 */
#include "tools/historial_bench.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/reglas/ciclo_casos.hpp"
#include "core/servicios/reglas/seguimiento_orbel.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "tools/generador_historial.hpp"

namespace tools::historial_bench {

namespace {

// SQLiteCpp's transaction rolls back when destroyed without `commit`, so an exception midway
// leaves no sales behind. A kept folder then still counts zero lines and `preparar` generates the
// history again.
std::int64_t escribir(SQLite::Database& con, const char* tamano) {
    std::int64_t lineas = 0;
    SQLite::Transaction tx(con);
    con.exec("INSERT INTO empresas (empresa_id, nombre) VALUES (1, 'Bench')");
    con.exec("INSERT INTO cargas (carga_id, empresa_id, nombre_archivo) VALUES (1, 1, 'L.csv')");
    SQLite::Statement ins_cliente(con,
                                  "INSERT INTO clientes (empresa_id, id_cliente_origen, razon_social, vendedor, "
                                  "segmento, zona) VALUES (1, ?, ?, ?, ?, ?)");
    SQLite::Statement ins_producto(con, "INSERT INTO productos (empresa_id, sku_origen, producto) VALUES (1, ?, ?)");
    SQLite::Statement ins_venta(con,
                                "INSERT INTO ventas (empresa_id, carga_id, fecha, tipo_documento, "
                                "estado_documento, tratamiento_movimiento, cliente_id_orbel, producto_id_orbel, "
                                "cantidad, venta_neta, venta_con_impuestos, vendedor) "
                                "VALUES (1, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Source code to row id, so a client or product is inserted the first time a line names it.
    // The name, seller, segment and zone of that first line stay; later lines with the same code
    // don't update them.
    std::unordered_map<std::string, std::int64_t> clientes, productos;
    auto id_de = [&](std::unordered_map<std::string, std::int64_t>& mapa, std::string_view clave, auto&& insertar) {
        auto it = mapa.find(std::string(clave));
        if (it != mapa.end()) return it->second;
        insertar();
        // Read straight after the insert, because the next insert on this connection replaces it.
        // A code seen on three lines causes one insert and yields the same id three times.
        const std::int64_t id = con.getLastInsertRowid();
        mapa.emplace(std::string(clave), id);
        return id;
    };
    generador::OpcionesGenerador op;
    op.tamano = tamano;
    generador::generar(op, [&](const generador::LineaGenerada& l) {
        // Left out before the masters are looked up, so a client or product that appears just in
        // cancelled documents gets no row, and the line isn't counted.
        if (l.estado_documento == generador::ESTADO_CANCELADA) return;
        const std::int64_t c = id_de(clientes, l.id_cliente, [&] {
            // SQLite refuses new bindings on a statement that has run until it is reset, so each
            // reuse starts here.
            ins_cliente.reset();
            ins_cliente.bind(1, std::string(l.id_cliente));
            ins_cliente.bind(2, std::string(l.nombre_cliente));
            ins_cliente.bind(3, std::string(l.vendedor));
            ins_cliente.bind(4, std::string(l.segmento));
            ins_cliente.bind(5, std::string(l.zona));
            ins_cliente.exec();
        });
        const std::int64_t p = id_de(productos, l.sku, [&] {
            ins_producto.reset();
            ins_producto.bind(1, std::string(l.sku));
            ins_producto.bind(2, std::string(l.descripcion));
            ins_producto.exec();
        });
        const bool venta = l.tipo_documento == generador::TIPO_FACTURA;
        ins_venta.reset();
        ins_venta.bind(1, core::plataforma::texto_iso(l.fecha));
        ins_venta.bind(2, std::string(l.tipo_documento));
        ins_venta.bind(3, std::string(l.estado_documento));
        ins_venta.bind(4, venta ? "VENTA" : "AJUSTE");
        ins_venta.bind(5, c);
        ins_venta.bind(6, p);
        ins_venta.bind(7, static_cast<double>(l.cantidad));
        ins_venta.bind(8, l.venta_neta());
        ins_venta.bind(9, l.total());
        ins_venta.bind(10, std::string(l.vendedor));
        ins_venta.exec();
        ++lineas;
    });
    tx.commit();
    return lineas;
}

}  // namespace

void CarpetaBench::retirar() const {
    // The error code overload keeps a failed deletion from throwing. The empty check leaves a
    // default-made struct without effect.
    std::error_code ec;
    if (!conservar && !carpeta.empty()) std::filesystem::remove_all(carpeta, ec);
}

CarpetaBench preparar(const char* variable_entorno, const char* prefijo, const char* tamano) {
    CarpetaBench r;
    if (const char* d = std::getenv(variable_entorno)) {
        r.carpeta = d;
        r.conservar = true;
        std::filesystem::create_directories(r.carpeta);
    } else {
        std::string plantilla = (std::filesystem::temp_directory_path() / (std::string(prefijo) + "-XXXXXX")).string();
        // `mkdtemp` replaces the X characters in place, which is why it gets the string's own
        // buffer and the path is taken from it afterwards.
        if (!mkdtemp(plantilla.data())) throw std::runtime_error("no se pudo crear la carpeta temporal");
        r.carpeta = plantilla;
    }
    // Must precede the first use of `DB_PATH()` below, which has to name the store in this folder.
    core::plataforma::fijar_carpeta_aplicacion(r.carpeta);
    // A kept store is reused as soon as it has one sale of company 1; its size isn't compared with
    // `tamano`, so a folder filled with "S" also serves a request for "L". A store without sales
    // falls through and is filled. The connection of this block closes before the schema step
    // runs.
    if (r.conservar && std::filesystem::exists(core::database::DB_PATH())) {
        SQLite::Database con = core::database::conectar();
        r.lineas = con.execAndGet("SELECT COUNT(*) FROM ventas WHERE empresa_id = 1").getInt64();
        if (r.lineas > 0) return r;
    }
    std::FILE* nulo = std::tmpfile();
    core::plataforma::redirigir_imprimir(nulo);
    core::bootstrap_bd::asegurar_base_actual();
    // The redirection is taken off the temporary file before that file is closed, so later
    // printing never reaches a closed stream.
    core::plataforma::redirigir_imprimir(nullptr);
    std::fclose(nulo);
    SQLite::Database con = core::database::conectar();
    r.lineas = escribir(con, tamano);
    return r;
}

const char* tamano(const char* variable_entorno) {
    const char* t = std::getenv(variable_entorno);
    return t && *t ? t : "L";
}

namespace {

// Called twice with the same list, once for the names and once for the values, so both halves of
// the INSERT keep the same order. {"usuario", "'ANA'"} gives ", usuario" and then ", 'ANA'"; an
// empty list adds nothing. Values are pasted in as SQL, so text must bring its own quotes.
std::string columnas_sql(const ColumnasFijas& c, bool valores) {
    std::string r;
    for (const auto& [nombre, valor] : c) r += ", " + (valores ? valor : nombre);
    return r;
}

}  // namespace

std::vector<std::int64_t> escribir_ejecucion(const OpcionesEjecucion& o) {
    namespace eg = core::servicios::equipo_gerencial;
    std::vector<std::int64_t> ids;
    SQLite::Database con = core::sqlite_context::abrir_escritor(core::database::DB_PATH());
    // Checked before the migration, so a store that already holds a run is left as it is, whatever
    // the options ask for.
    if (con.execAndGet("SELECT COUNT(*) FROM ejecuciones_orbel WHERE empresa_id = 1").getInt64() > 0) return ids;
    if (o.migrar_asignaciones) eg::migrar_asignaciones(con);
    core::sqlite_context::Transaccion t(con, core::sqlite_context::Transaccion::Modo::inmediata);
    // Dates are stored as ISO text, whose alphabetical order is also date order, so MAX gives the
    // latest day.
    const std::string corte = con.execAndGet("SELECT MAX(fecha) FROM ventas WHERE empresa_id = 1").getString();
    SQLite::Statement ejecucion(con, "INSERT INTO ejecuciones_orbel (empresa_id, fecha_corte_datos) VALUES (1, ?)");
    ejecucion.bind(1, corte);
    ejecucion.exec();
    const std::int64_t run = con.getLastInsertRowid();
    const bool con_sku = o.resultado == OpcionesEjecucion::Resultado::ranking_y_sku;
    std::string sql_rc =
        "INSERT INTO resultado_cliente (ejecucion_id, cliente_id_orbel, motor_prioridad, ranking_prioridad_comercial, "
        "score_orbel, referencia_economica_principal, dias_objetivo";
    // The number of placeholders must match the bindings in the loop: ten with the SKU columns,
    // seven without.
    sql_rc += con_sku ? ", sku_abandonados, sku_volumen_bajo, accion_combinada_proteger_anticipar) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                      : ") VALUES (?, ?, ?, ?, ?, ?, ?)";
    std::optional<SQLite::Statement> rc;
    if (o.resultado != OpcionesEjecucion::Resultado::ninguno) rc.emplace(con, sql_rc);
    SQLite::Statement op(con,
                         "INSERT INTO oportunidades (ejecucion_id, cliente_id_orbel, familia, detector, score, "
                         "clave_oportunidad" +
                             columnas_sql(o.columnas_oportunidad, false) + ") VALUES (?, ?, ?, ?, ?, ?" +
                             columnas_sql(o.columnas_oportunidad, true) + ")");
    // Stays empty when `cada` is 0, and the loop tests it before computing `i % cada`, which also
    // avoids a division by zero.
    std::optional<SQLite::Statement> seg;
    if (o.seguimiento.cada > 0)
        seg.emplace(con, "INSERT INTO seguimiento (oportunidad_id, estado" +
                             columnas_sql(o.seguimiento.columnas, false) +
                             (o.seguimiento.dias_antes_del_corte ? ", fecha" : "") + ") VALUES (?, ?" +
                             columnas_sql(o.seguimiento.columnas, true) +
                             (o.seguimiento.dias_antes_del_corte ? ", date(?, ?)" : "") + ")");
    // The fixed order ties each client to the same `i`, on which families, scores, follow-ups and
    // assignments depend.
    SQLite::Statement clientes(con,
                               "SELECT cliente_id_orbel FROM clientes WHERE empresa_id = 1 ORDER BY cliente_id_orbel");
    std::int64_t i = 0;
    while (clientes.executeStep()) {
        const std::int64_t c = clientes.getColumn(0).getInt64();
        const std::string familia = o.familia ? o.familia(i) : std::string(FAMILIAS[i % 4]);
        const std::string clave = std::to_string(c) + "::" + familia;
        if (rc) {
            rc->reset();
            rc->bind(1, run);
            rc->bind(2, c);
            rc->bind(3, familia);
            rc->bind(4, i + 1);
            // Ranking starts at 1. The score falls from 100 to 1 and starts over at client 100.
            // The amount steps by 37 modulo 5000, so client 136 gets 32 and no value repeats
            // within 5000 consecutive clients. Target days run from -2 to 9, so negative, zero and
            // positive cases all occur given twelve clients.
            rc->bind(5, 100.0 - static_cast<double>(i % 100));
            rc->bind(6, static_cast<double>((i * 37) % 5000));
            rc->bind(7, static_cast<double>(i % 12) - 2);
            if (con_sku) {
                rc->bind(8, static_cast<std::int64_t>(i % 3));
                rc->bind(9, static_cast<std::int64_t>(i % 5 == 0));
                rc->bind(10, static_cast<std::int64_t>(i % 7 == 0));
            }
            rc->exec();
        }
        op.reset();
        op.bind(1, run);
        op.bind(2, c);
        op.bind(3, familia);
        op.bind(4, o.detector ? o.detector(i, familia) : std::string("SENAL"));
        op.bind(5, o.score ? o.score(i) : 100.0 - static_cast<double>(i % 100));
        op.bind(6, clave);
        op.exec();
        // Taken before the follow-up insert changes the last row id; the follow-up and the
        // assignment event refer to it through `ids.back()`.
        ids.push_back(con.getLastInsertRowid());
        if (seg && i % o.seguimiento.cada == 0) {
            seg->reset();
            seg->bind(1, ids.back());
            seg->bind(2, o.seguimiento.estado(i));
            // Fills the two arguments of `date(?, ?)`, present in the SQL under this same
            // condition. For i = 67 the modifier is "-7 days", so a cut on 2024-12-31 gives
            // 2024-12-24.
            if (o.seguimiento.dias_antes_del_corte) {
                seg->bind(3, corte);
                seg->bind(4, "-" + std::to_string(i % 60) + " days");
            }
            seg->exec();
        }
        if (o.asignar_cada > 0 && i % o.asignar_cada == 0) {
            // As every writer writes an assignment: decided by the case's rule.
            namespace cc = core::servicios::ciclo_casos;
            const cc::LectorCasos casos(con, 1, clave);
            const cc::Decision d = cc::decidir_movimiento(con, casos, clave, "", o.asignar_a);
            // The rule may decide against assigning, and then no event is written for this
            // opportunity.
            if (d.asigna()) eg::detalle::anotar_evento_asignacion(con, d, 1, ids.back(), std::nullopt);
        }
        ++i;
    }
    t.confirmar();
    return ids;
}

OpcionesEjecucion ejecucion_tablero() {
    OpcionesEjecucion o;
    o.detector = [](std::int64_t i, const std::string&) {
        // Clients 0, 3, 6 and so on get the abandoned SKU text, the others the price one.
        return i % 3 == 0 ? "3 SKU ABANDONADOS · RIESGO ALTO" : "CAIDA FACTURACION | PRECIO";
    };
    o.columnas_oportunidad = {
        {"descripcion", "'Caída de compra'"}, {"es_prioridad_principal", "1"}, {"fecha_deteccion", "'2026-10-31'"}};
    return o;
}

void escribir_gestiones(const std::vector<std::int64_t>& ops, int cuantos) {
    namespace so = core::servicios::seguimiento_orbel;
    using core::plataforma::Valor;
    // Also keeps the modulo by `ops.size()` below from dividing by zero.
    if (ops.empty()) return;
    SQLite::Database con = core::sqlite_context::abrir_escritor(core::database::DB_PATH());
    core::sqlite_context::Transaccion t(con, core::sqlite_context::Transaccion::Modo::inmediata);
    const auto hoy = core::plataforma::hoy_local();
    for (int k = 0; k < cuantos; ++k) {
        so::Gestion g;
        g.comentario = Valor{std::string("Gestión ") + std::to_string(k)};
        g.usuario = Valor{std::string(USUARIOS[k % 4])};
        // The same `k % 5` picks the state, so the next date goes with "POSPUESTO". Its offsets
        // are -9, -4, 1, 6, 11 and 16 days from today, a mix of past and future dates.
        if (k % 5 == 1) g.fecha_proxima_gestion = Valor{core::plataforma::texto_iso(hoy + (k % 30) - 10)};
        // With 10 opportunities the order is 0, 7, 4, 1 and so on, reaching each before repeating.
        // When the count is a multiple of 7, just one in seven is reached: with 14, positions 0
        // and 7.
        const std::int64_t id = ops[(k * 7) % ops.size()];
        const Valor estado{std::string(ESTADOS_GESTION[k % 5])};
        // The decision is an argument, so it is made before the write, inside the same
        // transaction.
        so::registrar_gestion(con, so::decidir_gestion(con, id, estado, g.usuario), id, estado, g);
    }
    t.confirmar();
}

std::string vendedor_principal() {
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    // Null and blank sellers are left out. If no seller remains there is no row, and reading the
    // column throws.
    return con
        .execAndGet(
            "SELECT vendedor FROM ventas WHERE empresa_id = 1 AND TRIM(COALESCE(vendedor,'')) <> '' "
            "GROUP BY vendedor ORDER BY COUNT(*) DESC LIMIT 1")
        .getString();
}

std::int64_t contar_grupos_referencia(SQLite::Database& con) {
    // The first seven characters of an ISO date are its year and month, "2024-12" for instance.
    // Stepping through the rows makes SQLite deliver each group instead of just their number.
    SQLite::Statement st(con,
                         "SELECT cliente_id_orbel, producto_id_orbel, substr(fecha, 1, 7), SUM(venta_neta) "
                         "FROM ventas WHERE empresa_id = 1 GROUP BY 1, 2, 3");
    std::int64_t grupos = 0;
    while (st.executeStep()) ++grupos;
    return grupos;
}

}  // namespace tools::historial_bench

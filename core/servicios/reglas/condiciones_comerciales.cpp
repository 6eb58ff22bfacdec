/*
 * Stores commercial conditions agreed for a client and uses them to hide the opportunities they
 * explain. An opportunity's texts are reduced to a signal type, and that type, with company,
 * client and optional product, forms the scope under which a condition is saved and later looked
 * up. Saving opens its own connection and transaction; look-ups work on a given connection or open
 * a reader on an existing file. Visibility also asks that a negative-margin signal be backed by at
 * least one recent sale below cost.
 */
#include "core/servicios/reglas/condiciones_comerciales.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::condiciones_comerciales {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using core::sqlite_context::Transaccion;

namespace {

constexpr int ESPERA_ESCRITOR_MS = 20000;
constexpr int ESPERA_LECTOR_MS = 10000;

// A relative path is resolved against the process's current directory.
std::filesystem::path ruta_o_defecto(const std::optional<std::filesystem::path>& db_path) {
    return std::filesystem::absolute(db_path ? *db_path : core::database::DB_PATH());
}

// Producto of a record: null, "", 0 and "0" (and anything not an integer) mean none.
std::optional<std::int64_t> producto_de(const Valor& v) {
    if (lr::no_dado(v)) return std::nullopt;
    const auto n = lr::entero(v);
    if (!n || *n == 0) return std::nullopt;
    return n;
}

}  // namespace

namespace detalle {

std::string norm(const Valor& v) { return clientes_gestionables::normalizar_nombre_cliente(v); }

bool tabla_existe(SQLite::Database& con) { return lr::tabla_existe(con, "condiciones_comerciales"); }

// Keeps the first ten characters when they have the shape of an ISO day, otherwise uses today:
// "2024-05-07T10:00" gives "2024-05-07", while "07/05/2024" or an empty value gives the current
// day. The length is tested first, so the indexed reads stay within the text. The digits are
// checked for shape, not for being a real calendar day.
std::string fecha_ref(const Valor& valor) {
    const std::string t =
        lr::texto_o_vacio(valor).substr(0, std::min<std::size_t>(10, lr::texto_o_vacio(valor).size()));
    const auto digito = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    if (t.size() == 10 && t[4] == '-' && t[7] == '-' && digito(0) && digito(1) && digito(2) && digito(3) && digito(5) &&
        digito(6) && digito(8) && digito(9))
        return t;
    return pf::texto_iso(lr::hoy());
}

// The first source that answers wins: the argument, the opportunity's own company, the company of
// the run that produced it, and finally company 1 when there is no run or its row is not found.
std::int64_t empresa_oportunidad(SQLite::Database& con, const Registro& op, const Valor& empresa_id) {
    if (!pf::es_nulo(empresa_id)) return lr::entero_o_error(empresa_id);
    if (!lr::no_dado(op["empresa_id"])) return lr::entero_o_error(op["empresa_id"]);
    if (lr::no_dado(op["ejecucion_id"])) return 1;
    SQLite::Statement st(con, "SELECT empresa_id FROM ejecuciones_orbel WHERE ejecucion_id = ?");
    lr::enlazar(st, 1, op["ejecucion_id"]);
    if (!st.executeStep()) return 1;
    return lr::entero_o_error(lr::valor_columna(st.getColumn(0)));
}

}  // namespace detalle

// The three texts are joined and normalised, so case, accents and punctuation do not matter:
// "Margen-negativo" matches. The order of the tests sets the priority: a text that mentions both a
// negative margin and a price to check is MARGEN_NEGATIVO. An empty result means the signal has no
// type here, and condicion_vigente_en_tabla then finds nothing for it.
std::string clasificar_tipo(const Valor& detector, const Valor& familia, const Valor& descripcion) {
    const std::string texto = detalle::norm(
        Valor{lr::texto_o_vacio(detector) + " " + lr::texto_o_vacio(familia) + " " + lr::texto_o_vacio(descripcion)});
    if (texto.find("MARGEN NEGATIVO") != std::string::npos) return "MARGEN_NEGATIVO";
    if (texto.find("MARGEN DETERIORADO") != std::string::npos) return "MARGEN_DETERIORADO";
    if (texto.find("BRECHA DE PRECIO") != std::string::npos || texto.find("PRECIO POR REVISAR") != std::string::npos)
        return "PRECIO";
    return "";
}

std::string tipo_oportunidad(const Registro& op) {
    if (op.vacio()) return "";
    return clasificar_tipo(op["detector"], op["familia"], op["descripcion"]);
}

bool elegible_para_condicion(const Registro& op) {
    const std::string tipo = tipo_oportunidad(op);
    return std::find(TIPOS_ADMITIDOS.begin(), TIPOS_ADMITIDOS.end(), tipo) != TIPOS_ADMITIDOS.end();
}

// Can be called before every write, as it does nothing when the table and indexes exist; it does
// not alter a table that is already there. A null producto_id_orbel means the condition covers all
// the client's products. The first index starts with the same columns that the scope look-ups
// compare.
void asegurar_tabla(SQLite::Database& con) {
    con.exec(
        "CREATE TABLE IF NOT EXISTS condiciones_comerciales ("
        "condicion_id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "empresa_id INTEGER NOT NULL, "
        "cliente_id_orbel INTEGER NOT NULL, "
        "producto_id_orbel INTEGER, "
        "tipo_senal TEXT NOT NULL, "
        "motivo TEXT NOT NULL, "
        "fecha_inicio TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
        "fecha_fin TEXT, "
        "activa INTEGER NOT NULL DEFAULT 1, "
        "oportunidad_origen_id INTEGER, "
        "usuario TEXT, "
        "fecha_registro TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)");
    con.exec(
        "CREATE INDEX IF NOT EXISTS idx_condiciones_cliente ON condiciones_comerciales "
        "(empresa_id, cliente_id_orbel, tipo_senal, activa)");
    con.exec(
        "CREATE INDEX IF NOT EXISTS idx_condiciones_producto ON condiciones_comerciales "
        "(producto_id_orbel, tipo_senal, activa)");
}

// Keeps one active condition per scope (company, client, signal type, product) by updating the one
// it finds and inserting otherwise. The reason, signal type and client presence are checked before
// the database is opened, so those refusals neither create the file nor take the write lock.
ResultadoCondicion guardar_condicion(const Valor& empresa_id, const Registro& oportunidad, const Valor& motivo_v,
                                     const Valor& fecha_fin_v, const Valor& usuario_v,
                                     const std::optional<std::filesystem::path>& db_path) {
    const Registro op = oportunidad;
    const std::string motivo = pf::recortar(lr::texto_o_vacio(motivo_v));
    if (motivo.empty()) throw pf::ErrorValor("Describe brevemente la condición comercial antes de guardarla.");
    const std::string tipo = tipo_oportunidad(op);
    if (!elegible_para_condicion(op)) throw pf::ErrorValor("Esta señal no admite una condición comercial persistente.");
    if (lr::no_dado(op["cliente_id_orbel"])) throw pf::ErrorValor("La oportunidad no tiene cliente identificable.");
    const std::optional<std::int64_t> producto = producto_de(op["producto_id_orbel"]);
    std::optional<std::string> fecha_fin;
    // Only the day part is kept, so "2024-06-30 18:00" is stored as "2024-06-30". An empty value
    // stays null, which means the condition has no end.
    if (std::string f =
            lr::texto_o_vacio(fecha_fin_v).substr(0, std::min<std::size_t>(10, lr::texto_o_vacio(fecha_fin_v).size()));
        !f.empty())
        fecha_fin = std::move(f);
    std::optional<std::string> usuario;
    if (std::string u = pf::recortar(lr::texto_o_vacio(usuario_v)); !u.empty()) usuario = std::move(u);

    SQLite::Database con = core::sqlite_context::abrir_lectura_escritura(
        ruta_o_defecto(db_path),
        {.crear = true, .claves_foraneas = false, .wal = false, .espera_ms = ESPERA_ESCRITOR_MS});
    // The scope look-up and the write share one immediate transaction, so two
    // recordings of one scope cannot both insert.
    Transaccion t(con, Transaccion::Modo::inmediata);
    asegurar_tabla(con);
    const std::int64_t empresa = lr::entero_o_error(empresa_id);
    const std::int64_t cliente = lr::entero_o_error(op["cliente_id_orbel"]);
    // In SQL null never equals null, so a plain comparison would miss the client-wide row and a
    // second one would be inserted. With no product the first branch matches rows whose product is
    // null; with product 7 that branch is false and the second one matches 7. The product is
    // therefore bound twice, at 4 and 5.
    SQLite::Statement busca(con,
                            "SELECT condicion_id FROM condiciones_comerciales WHERE empresa_id = ? AND "
                            "cliente_id_orbel = ? AND tipo_senal = ? AND activa = 1 AND "
                            "((producto_id_orbel IS NULL AND ? IS NULL) OR producto_id_orbel = ?) "
                            "ORDER BY condicion_id DESC LIMIT 1");
    busca.bind(1, static_cast<int64_t>(empresa));
    busca.bind(2, static_cast<int64_t>(cliente));
    busca.bind(3, tipo);
    for (int i : {4, 5}) producto ? busca.bind(i, static_cast<int64_t>(*producto)) : busca.bind(i);
    const Valor origen = op["oportunidad_id"];
    std::int64_t condicion_id = 0;
    // Fills four consecutive positions from `desde`: reason, end date, originating opportunity and
    // user. The update starts at 1, which leaves 5 for the row's id.
    const auto ligar_comunes = [&](SQLite::Statement& st, int desde) {
        st.bind(desde, motivo);
        fecha_fin ? st.bind(desde + 1, *fecha_fin) : st.bind(desde + 1);
        lr::enlazar(st, desde + 2, origen);
        usuario ? st.bind(desde + 3, *usuario) : st.bind(desde + 3);
    };
    if (busca.executeStep()) {
        condicion_id = busca.getColumn(0).getInt64();
        // fecha_inicio is left alone, so renewing a condition does not stop it covering
        // opportunities detected since it first began. The end date and user are overwritten even
        // when empty: saving again without an end date makes a limited condition open-ended.
        SQLite::Statement upd(
            con,
            "UPDATE condiciones_comerciales SET motivo = ?, fecha_fin = ?, oportunidad_origen_id = ?, "
            "usuario = ?, fecha_registro = CURRENT_TIMESTAMP WHERE condicion_id = ?");
        ligar_comunes(upd, 1);
        upd.bind(5, static_cast<int64_t>(condicion_id));
        upd.exec();
    } else {
        // fecha_inicio and fecha_registro come from the column defaults, and CURRENT_TIMESTAMP in
        // SQLite is UTC, not local time.
        SQLite::Statement ins(con,
                              "INSERT INTO condiciones_comerciales (empresa_id, cliente_id_orbel, producto_id_orbel, "
                              "tipo_senal, motivo, fecha_fin, activa, oportunidad_origen_id, usuario) "
                              "VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?)");
        ins.bind(1, static_cast<int64_t>(empresa));
        ins.bind(2, static_cast<int64_t>(cliente));
        producto ? ins.bind(3, static_cast<int64_t>(*producto)) : ins.bind(3);
        ins.bind(4, tipo);
        ins.bind(5, motivo);
        fecha_fin ? ins.bind(6, *fecha_fin) : ins.bind(6);
        lr::enlazar(ins, 7, origen);
        usuario ? ins.bind(8, *usuario) : ins.bind(8);
        ins.exec();
        // condicion_id is an alias of SQLite's rowid, so this is the new row's key. It has to be
        // read before anything else is inserted on this connection.
        condicion_id = con.getLastInsertRowid();
    }
    t.confirmar();
    return ResultadoCondicion{condicion_id, tipo, cliente, producto, motivo, fecha_fin, !fecha_fin.has_value()};
}

std::optional<Registro> condicion_vigente(SQLite::Database& con, const Registro& op, const Valor& empresa_id,
                                          const Valor& fecha_ref) {
    // Without the table there can be no condition, and preparing the query against it would fail,
    // so its absence is answered here as "none".
    if (!detalle::tabla_existe(con)) return std::nullopt;
    return detalle::condicion_vigente_en_tabla(con, op, empresa_id, fecha_ref);
}

// SQL selects the active, unexpired conditions for the client and signal type, product-specific
// ones before client-wide ones and the newest first within each group. The loop returns the first
// that also passes the product and date tests, so a product's own condition prevails over a
// general one. The end day is inclusive: one ending 2024-06-30 still applies on that day and not
// on 2024-07-01.
std::optional<Registro> detalle::condicion_vigente_en_tabla(SQLite::Database& con, const Registro& op,
                                                            const Valor& empresa_id, const Valor& fecha_ref) {
    const std::string tipo = tipo_oportunidad(op);
    if (tipo.empty()) return std::nullopt;
    if (lr::no_dado(op["cliente_id_orbel"])) return std::nullopt;
    const std::int64_t empresa = detalle::empresa_oportunidad(con, op, empresa_id);
    const std::string ref = detalle::fecha_ref(fecha_ref);
    const std::int64_t cliente = lr::entero_o_error(op["cliente_id_orbel"]);

    SQLite::Statement st(con,
                         "SELECT condicion_id, empresa_id, cliente_id_orbel, producto_id_orbel, tipo_senal, motivo, "
                         "fecha_inicio, fecha_fin, activa, oportunidad_origen_id, usuario, fecha_registro "
                         "FROM condiciones_comerciales WHERE empresa_id = ? AND cliente_id_orbel = ? AND "
                         "tipo_senal = ? AND activa = 1 AND (fecha_fin IS NULL OR TRIM(fecha_fin) = '' OR "
                         "date(fecha_fin) >= date(?)) "
                         "ORDER BY CASE WHEN producto_id_orbel IS NULL THEN 1 ELSE 0 END, condicion_id DESC");
    st.bind(1, static_cast<int64_t>(empresa));
    st.bind(2, static_cast<int64_t>(cliente));
    st.bind(3, tipo);
    st.bind(4, ref);
    const auto dia10 = [](const Valor& v) {
        const std::string t = pf::es_nulo(v) ? std::string() : pf::texto_valor(v);
        return t.substr(0, std::min<std::size_t>(10, t.size()));
    };
    while (st.executeStep()) {
        Registro fila = lr::fila(st);
        // A row with a product covers that product only, so an opportunity without one, or with an
        // id that cannot be read as an integer, skips it. A row without a product goes straight on
        // to the next test.
        if (!lr::no_dado(fila["producto_id_orbel"])) {
            if (lr::no_dado(op["producto_id_orbel"])) continue;
            const auto a = lr::entero(fila["producto_id_orbel"]);
            const auto b = lr::entero(op["producto_id_orbel"]);
            if (!a || !b || *a != *b) continue;
        }
        // The opportunity from which the condition was recorded is accepted before the date test,
        // which it would often fail: detected on 2024-03-01 and given a condition on 2024-03-05,
        // it predates the condition's start. Moving this below that test would bring such an
        // opportunity back into view.
        if (!lr::no_dado(op["oportunidad_id"]) && !lr::no_dado(fila["oportunidad_origen_id"])) {
            const auto a = lr::entero(op["oportunidad_id"]);
            const auto b = lr::entero(fila["oportunidad_origen_id"]);
            if (a && b && *a == *b) return fila;
        }
        // Other opportunities are covered only if detected on or after the start day. ISO days
        // sort as text in calendar order, so comparing strings is enough. If either day is missing
        // the condition applies.
        const std::string deteccion = dia10(op["fecha_deteccion"]);
        const std::string inicio =
            dia10(lr::no_dado(fila["fecha_inicio"]) ? fila["fecha_registro"] : fila["fecha_inicio"]);
        if (!deteccion.empty() && !inicio.empty() && deteccion < inicio) continue;
        return fila;
    }
    return std::nullopt;
}

// Every other signal type passes unexamined. A negative-margin signal needs at least one matching
// sale below cost in the 90 days up to the cutoff. The query is assembled from the columns that
// exist, so optional filters drop out on a smaller schema.
bool margen_negativo_sustentado(SQLite::Database& con, const Registro& op) {
    if (tipo_oportunidad(op) != "MARGEN_NEGATIVO") return true;
    const auto tablas = lr::tablas(con);
    if (!tablas.count("ventas")) return false;
    const auto cols = lr::columnas(con, "ventas");
    // These three columns appear in the query unconditionally; without any of them the loss cannot
    // be shown, so the signal counts as unsupported.
    for (const char* c : {"venta_neta", "cliente_id_orbel", "costo_total"})
        if (!cols.count(c)) return false;
    const std::int64_t cliente = lr::entero_o_error(op["cliente_id_orbel"]);

    // The cutoff is the run's data date if it can be read, then the detection day, then today.
    // Using the data date keeps the window aligned with the sales the run had available, even when
    // the check is made much later.
    std::optional<pf::Fecha> corte;
    if (tablas.count("ejecuciones_orbel") && !lr::no_dado(op["ejecucion_id"])) {
        try {
            SQLite::Statement st(con, "SELECT fecha_corte_datos FROM ejecuciones_orbel WHERE ejecucion_id = ?");
            st.bind(1, static_cast<int64_t>(lr::entero_o_error(op["ejecucion_id"])));
            if (st.executeStep() && !st.getColumn(0).isNull()) {
                const std::string t = st.getColumn(0).getString();
                if (!t.empty()) corte = pf::fecha_desde_iso(t.substr(0, std::min<std::size_t>(10, t.size())));
            }
        } catch (const std::exception&) {
            // A failure to read the run is not fatal: the cutoff is left empty and the detection
            // day is tried next.
            corte.reset();
        }
    }
    if (!corte) {
        const std::string t = pf::es_nulo(op["fecha_deteccion"]) ? "" : pf::texto_valor(op["fecha_deteccion"]);
        if (!t.empty()) corte = pf::fecha_desde_iso(t.substr(0, std::min<std::size_t>(10, t.size())));
        if (!corte) corte = lr::hoy();
    }

    std::string sql = "SELECT 1 FROM ventas v";
    // The join needs both the classification table and ventas.venta_id. It is a LEFT JOIN so that
    // sales never classified stay in the search.
    const bool con_clasificacion = tablas.count("ventas_clasificacion_comercial") && cols.count("venta_id");
    if (con_clasificacion) sql += " LEFT JOIN ventas_clasificacion_comercial cc ON cc.venta_id = v.venta_id";
    // Half a cent of tolerance keeps rounding from passing as a loss: net 100 against cost 100.01
    // is -0.01 and counts, against 100.004 it is -0.004 and does not. A null cost is read as 0, so
    // such a sale never shows a loss.
    sql +=
        " WHERE v.cliente_id_orbel = ? AND COALESCE(v.venta_neta, 0) > 0 AND "
        "COALESCE(v.venta_neta, 0) - COALESCE(v.costo_total, 0) < -0.005";
    const bool con_fecha = cols.count("fecha") > 0;
    if (con_fecha) sql += " AND date(v.fecha) BETWEEN ? AND ?";
    const Valor& prod = op["producto_id_orbel"];
    // A product of 0, in any of its number or text forms, means no product, and the search then
    // covers all the client's sales.
    const bool sin_producto = lr::no_dado(prod) ||
                              (std::holds_alternative<std::int64_t>(prod) && std::get<std::int64_t>(prod) == 0) ||
                              (std::holds_alternative<double>(prod) && std::get<double>(prod) == 0.0) ||
                              (std::holds_alternative<std::string>(prod) && std::get<std::string>(prod) == "0");
    const bool con_producto = !sin_producto && cols.count("producto_id_orbel");
    if (con_producto) sql += " AND v.producto_id_orbel = ?";
    if (cols.count("tratamiento_movimiento")) sql += " AND UPPER(COALESCE(v.tratamiento_movimiento, '')) = 'VENTA'";
    if (cols.count("cantidad")) sql += " AND COALESCE(v.cantidad, 0) > 0";
    // Possible and confirmed bonuses are sold below cost by nature, so they do not support the
    // signal. COALESCE supplies a class for unclassified sales, because null NOT IN (...) is null
    // and would discard them.
    if (con_clasificacion)
        sql +=
            " AND UPPER(COALESCE(cc.clasificacion, 'VENTA_NORMAL')) NOT IN "
            "('POSIBLE_BONIFICACION', 'BONIFICACION_CONFIRMADA')";
    sql += " LIMIT 1";
    SQLite::Statement st(con, sql);
    // The binds follow the order in which the placeholders were appended: client, the two dates,
    // product. A new optional filter with a placeholder must be added at the same point in both
    // sequences.
    int i = 1;
    st.bind(i++, static_cast<int64_t>(cliente));
    if (con_fecha) {
        // BETWEEN includes both ends, so subtracting 89 gives 90 days: a cutoff of 2024-03-31
        // starts the window on 2024-01-02.
        st.bind(i++, pf::texto_iso(*corte - 89));
        st.bind(i++, pf::texto_iso(*corte));
    }
    if (con_producto) st.bind(i++, static_cast<int64_t>(lr::entero_o_error(prod)));
    return st.executeStep();
}

// A condition in force hides the opportunity whatever its sales show; the sales are queried only
// when there is none.
bool oportunidad_operativa_visible(SQLite::Database& con, const Registro& op, const Valor& empresa_id,
                                   const Valor& fecha_ref) {
    if (condicion_vigente(con, op, empresa_id, fecha_ref)) return false;
    return margen_negativo_sustentado(con, op);
}

std::optional<Registro> condicion_vigente_db(const Registro& op, const Valor& empresa_id, const Valor& fecha_ref,
                                             const std::optional<std::filesystem::path>& db_path) {
    const auto ruta = ruta_o_defecto(db_path);
    // A missing file means no condition was ever stored, so the answer is "none" and no attempt is
    // made to open it.
    if (!std::filesystem::is_regular_file(ruta)) return std::nullopt;
    SQLite::Database con = core::sqlite_context::abrir_lector_existente(ruta, "", ESPERA_LECTOR_MS);
    return condicion_vigente(con, op, empresa_id, fecha_ref);
}

// Returns the opportunities without a condition in force, in input order, and leaves the caller's
// rows untouched. A missing file or table lets every row through. It applies conditions only; the
// sales check for negative margins belongs to oportunidad_operativa_visible.
std::vector<Registro> filtrar_oportunidades(const std::vector<Registro>& filas, const Valor& empresa_id,
                                            const Valor& fecha_ref, SQLite::Database* con,
                                            const std::optional<std::filesystem::path>& db_path) {
    std::vector<Registro> copias = filas;
    // Declared outside the branch because `con` may point into it: the connection has to live
    // until the last row has been checked.
    std::optional<SQLite::Database> propia;
    if (!con) {
        const auto ruta = ruta_o_defecto(db_path);
        if (!std::filesystem::exists(ruta)) return copias;
        propia.emplace(core::sqlite_context::abrir_lector_existente(ruta, "", ESPERA_LECTOR_MS));
        con = &*propia;
    }
    if (!detalle::tabla_existe(*con)) return copias;
    std::vector<Registro> r;
    // Each row is moved out of the local copy only after its check has finished with it, which
    // avoids copying it a second time.
    for (auto& c : copias)
        if (!condicion_vigente(*con, c, empresa_id, fecha_ref)) r.push_back(std::move(c));
    return r;
}

}  // namespace core::servicios::condiciones_comerciales

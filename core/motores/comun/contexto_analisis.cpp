// The analysis context: one read of a company's engine lines and masters.
#include "core/motores/comun/contexto_analisis.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "core/almacen/database.hpp"
#include "core/almacen/dia_sqlite.hpp"
#include "core/almacen/lineas_carga.hpp"
#include "core/almacen/migrar_evolucion_comercial.hpp"
#include "core/motores/comun/lineas_guardadas.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/tabla_sqlite_uniforme.hpp"
#include "core/almacen/revision_ventas.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::motores {

using core::plataforma::TipoColumna;
using core::plataforma::Valor;

namespace {

constexpr std::array COLUMNAS{
    ColumnaLinea{"venta_id", TipoColumna::entero},
    ColumnaLinea{"carga_id", TipoColumna::entero},
    ColumnaLinea{"fecha", TipoColumna::fecha},
    ColumnaLinea{"documento", TipoColumna::texto},
    ColumnaLinea{"linea_documento", TipoColumna::texto},
    ColumnaLinea{"tipo_documento", TipoColumna::texto},
    ColumnaLinea{"estado_documento", TipoColumna::texto},
    ColumnaLinea{"tratamiento_movimiento", TipoColumna::texto},
    ColumnaLinea{"cliente_id_orbel", TipoColumna::entero},
    ColumnaLinea{"producto_id_orbel", TipoColumna::entero},
    ColumnaLinea{"vendedor", TipoColumna::texto},
    ColumnaLinea{"canal", TipoColumna::texto},
    ColumnaLinea{"segmento", TipoColumna::texto},
    ColumnaLinea{"zona", TipoColumna::texto},
    ColumnaLinea{"cantidad", TipoColumna::real},
    ColumnaLinea{"venta_bruta", TipoColumna::real},
    ColumnaLinea{"descuento", TipoColumna::real},
    ColumnaLinea{"venta_neta", TipoColumna::real},
    ColumnaLinea{"impuestos", TipoColumna::real},
    ColumnaLinea{"venta_con_impuestos", TipoColumna::real},
    ColumnaLinea{"precio_unitario", TipoColumna::real},
    ColumnaLinea{"costo_unitario", TipoColumna::real},
    ColumnaLinea{"costo_total", TipoColumna::real},
};

constexpr std::string_view SQL_CLIENTES =
    "SELECT c.cliente_id_orbel AS cliente_id_orbel, c.id_cliente_origen AS id_cliente_origen, "
    "c.razon_social AS razon_social, c.vendedor AS vendedor, c.canal AS canal, c.segmento AS segmento, "
    "c.zona AS zona, c.estado AS estado, c.ciudad AS ciudad, c.sucursal_cliente AS sucursal_cliente, "
    "c.fecha_primera_compra AS fecha_primera_compra, c.fecha_ultima_compra AS fecha_ultima_compra, "
    "c.activo AS activo, m.estado_cartera AS estado_cartera_motor "
    "FROM clientes c "
    "LEFT JOIN motor_clientes_operativos m ON m.empresa_id = ? AND m.cliente_id_orbel = c.cliente_id_orbel "
    "WHERE c.empresa_id = ? ORDER BY c.cliente_id_orbel";

constexpr std::string_view SQL_PRODUCTOS =
    "SELECT producto_id_orbel, sku_origen, producto, marca, categoria, subcategoria, familia, presentacion, "
    "unidad_medida, fecha_primera_venta, fecha_ultima_venta, activo "
    "FROM productos WHERE empresa_id = ? ORDER BY producto_id_orbel";

std::atomic<std::uint64_t> g_lecturas{0};

// The line columns to read: every one, or those named (in the table's order).
std::vector<ColumnaLinea> columnas_leidas(const std::vector<std::string>* nombres) {
    std::vector<ColumnaLinea> r;
    for (const auto& c : COLUMNAS)
        if (!nombres || std::find(nombres->begin(), nombres->end(), c.nombre) != nombres->end()) r.push_back(c);
    if (nombres)
        for (const auto& n : *nombres)
            if (std::none_of(r.begin(), r.end(), [&](const ColumnaLinea& c) { return n == c.nombre; }))
                throw core::plataforma::ErrorClave(n);
    return r;
}

// The company's lines of `fuente` (the view, or `ventas` itself with the
// hidden columns `ocultas` appended for a filter told in C++): one scan.
std::string sql_lineas(const std::vector<ColumnaLinea>& columnas, std::string_view fuente = "ventas_motor",
                       std::string_view ocultas = "") {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        if (i) sql += ", ";
        sql += "v.";
        sql += columnas[i].nombre;
    }
    sql += ocultas;
    sql += " FROM ";
    sql += fuente;
    sql += " v WHERE v.empresa_id = ?";
    return sql;
}

// The line ids a bonus class leaves out of `ventas_motor` (the classes' key is
// the line id, an INTEGER PRIMARY KEY: always an integer).
std::unordered_set<std::int64_t> leer_bonificaciones(SQLite::Database& con) {
    std::unordered_set<std::int64_t> r;
    SentenciaCruda s(con,
                     "SELECT venta_id FROM ventas_clasificacion_comercial WHERE clasificacion IN "
                     "('POSIBLE_BONIFICACION','BONIFICACION_CONFIRMADA') AND venta_id IS NOT NULL");
    while (s.paso()) r.insert(sqlite3_column_int64(s.q, 0));
    return r;
}

// The operational client base as `ventas_motor` asks it of a line that no
// bonus class leaves out: every line when the company has no base; else the
// line's client must be in it, from its start day on (SQLite's date() of the
// line's date compared as text with date() of the start).
class BaseOperativaVista {
public:
    BaseOperativaVista(SQLite::Database& con, std::int64_t empresa_id) {
        SentenciaCruda s(con,
                         "SELECT cliente_id_orbel, fecha_inicio_operativa IS NULL, date(fecha_inicio_operativa) "
                         "FROM motor_clientes_operativos WHERE empresa_id = ?");
        s.entero(1, empresa_id);
        while (s.paso()) {
            hay_base_ = true;
            if (sqlite3_column_type(s.q, 0) != SQLITE_INTEGER) continue;  // matches no line's client
            Inicio inicio;
            if (sqlite3_column_int64(s.q, 1) == 0) {
                if (sqlite3_column_type(s.q, 2) == SQLITE_NULL) inicio.ninguna = true;  // no day compares
                else inicio.desde = reinterpret_cast<const char*>(sqlite3_column_text(s.q, 2));
            }
            operativos_.emplace(sqlite3_column_int64(s.q, 0), std::move(inicio));
        }
    }

    // `cliente`: the line's client when stored as an INTEGER (another storage
    // class matches no client of the base); `dia()`: date() of the line's date,
    // nullptr for NULL, asked only when a start day is compared.
    template <class Dia>
    bool admite(std::optional<std::int64_t> cliente, Dia&& dia) const {
        if (!hay_base_) return true;
        if (!cliente) return false;
        const auto it = operativos_.find(*cliente);
        if (it == operativos_.end()) return false;
        const Inicio& inicio = it->second;
        if (inicio.ninguna) return false;
        if (!inicio.desde) return true;
        const std::string* d = dia();
        return d && *d >= *inicio.desde;
    }

private:
    struct Inicio {
        std::optional<std::string> desde;  // date(fecha_inicio_operativa); none: every line counts
        bool ninguna = false;              // a start whose date() is NULL: no line counts
    };
    bool hay_base_ = false;
    std::unordered_map<std::int64_t, Inicio> operativos_;
};

// The rows of the `ventas_motor` view, told in C++ during a plain read of
// `ventas`: the view asks three indexed questions for every line (its bonus
// class, whether the company has an operational base, the client's place in
// it), which cost more than the read itself. Same rows, same order (the same
// scan of `ventas` the view's query is planned on), same values: SQLite's own
// date() compares the line's day with the client's start.
class FiltroVentasMotor {
public:
    // Hidden columns the query appends after the line columns.
    static constexpr int OCULTAS = 3;
    static constexpr const char* SQL_OCULTAS = ", v.venta_id, v.cliente_id_orbel, v.fecha";

    FiltroVentasMotor(SQLite::Database& con, std::int64_t empresa_id, int primera)
        : dias_(con), k_(primera), bonificaciones_(leer_bonificaciones(con)), base_(con, empresa_id) {}

    bool admitir(sqlite3_stmt* q) {
        if (sqlite3_column_type(q, k_) != SQLITE_NULL && bonificaciones_.count(sqlite3_column_int64(q, k_)))
            return false;
        const bool entero = sqlite3_column_type(q, k_ + 1) == SQLITE_INTEGER;
        return base_.admite(entero ? std::optional<std::int64_t>(sqlite3_column_int64(q, k_ + 1)) : std::nullopt,
                            [&]() -> const std::string* {
                                const auto& d = dias_.de(q, k_ + 2);
                                return d ? &*d : nullptr;
                            });
    }

private:
    DiaSqlite dias_;
    int k_;
    std::unordered_set<std::int64_t> bonificaciones_;
    BaseOperativaVista base_;
};

// True when the store's `ventas_motor` is the view FiltroVentasMotor tells
// (any other definition is read through the view itself).
bool vista_conocida(SQLite::Database& con) {
    SentenciaCruda s(con, "SELECT sql FROM sqlite_master WHERE type='view' AND name='ventas_motor'");
    if (!s.paso() || sqlite3_column_type(s.q, 0) != SQLITE_TEXT) return false;
    const std::string_view sql(reinterpret_cast<const char*>(sqlite3_column_text(s.q, 0)),
                               static_cast<std::size_t>(sqlite3_column_bytes(s.q, 0)));
    return sql == migrar_evolucion_comercial_v1::SQL_VISTA_VENTAS_MOTOR();
}

std::map<std::string, TipoColumna> tipos_lineas(const std::vector<ColumnaLinea>& columnas) {
    std::map<std::string, TipoColumna> t;
    for (const auto& c : columnas) t.emplace(c.nombre, c.tipo);
    return t;
}

}  // namespace

std::span<const ColumnaLinea> COLUMNAS_LINEAS() { return COLUMNAS; }

std::shared_ptr<const ContextoAnalisis> ContextoAnalisis::cargar(SQLite::Database& con, std::int64_t empresa_id,
                                                                 std::optional<Fecha> fecha_corte) {
    return leer(con, empresa_id, fecha_corte, nullptr);
}

void ContextoAnalisis::leer_maestros(SQLite::Database& con) {
    const std::int64_t empresa_id = empresa_id_;
    clientes_ = core::plataforma::leer_consulta(con, std::string(SQL_CLIENTES), {Valor{empresa_id}, Valor{empresa_id}},
                                                {{"cliente_id_orbel", TipoColumna::entero},
                                                 {"id_cliente_origen", TipoColumna::texto},
                                                 {"razon_social", TipoColumna::texto},
                                                 {"vendedor", TipoColumna::texto},
                                                 {"canal", TipoColumna::texto},
                                                 {"segmento", TipoColumna::texto},
                                                 {"zona", TipoColumna::texto},
                                                 {"estado", TipoColumna::texto},
                                                 {"ciudad", TipoColumna::texto},
                                                 {"sucursal_cliente", TipoColumna::texto},
                                                 {"fecha_primera_compra", TipoColumna::fecha},
                                                 {"fecha_ultima_compra", TipoColumna::fecha},
                                                 {"activo", TipoColumna::entero},
                                                 {"estado_cartera_motor", TipoColumna::texto}});
    productos_ = core::plataforma::leer_consulta(con, std::string(SQL_PRODUCTOS), {Valor{empresa_id}},
                                                 {{"producto_id_orbel", TipoColumna::entero},
                                                  {"sku_origen", TipoColumna::texto},
                                                  {"producto", TipoColumna::texto},
                                                  {"marca", TipoColumna::texto},
                                                  {"categoria", TipoColumna::texto},
                                                  {"subcategoria", TipoColumna::texto},
                                                  {"familia", TipoColumna::texto},
                                                  {"presentacion", TipoColumna::texto},
                                                  {"unidad_medida", TipoColumna::texto},
                                                  {"fecha_primera_venta", TipoColumna::fecha},
                                                  {"fecha_ultima_venta", TipoColumna::fecha},
                                                  {"activo", TipoColumna::entero}});
}

std::shared_ptr<const ContextoAnalisis> ContextoAnalisis::leer(SQLite::Database& con, std::int64_t empresa_id,
                                                               std::optional<Fecha> fecha_corte,
                                                               const std::vector<std::string>* columnas) {
    std::shared_ptr<ContextoAnalisis> ctx(new ContextoAnalisis());
    ctx->empresa_id_ = empresa_id;
    ctx->fecha_corte_ = fecha_corte;
    ctx->ruta_bd_ = con.getFilename();
    const auto leidas = columnas_leidas(columnas);
    if (vista_conocida(con)) {
        const std::string sql = sql_lineas(leidas, "ventas", FiltroVentasMotor::SQL_OCULTAS);
        FiltroVentasMotor filtro(con, empresa_id, static_cast<int>(leidas.size()));
        ctx->lineas_ = core::plataforma::leer_consulta_filtrada(
            con, sql, {Valor{empresa_id}}, tipos_lineas(leidas), FiltroVentasMotor::OCULTAS,
            [&filtro](sqlite3_stmt* q) { return filtro.admitir(q); });
    } else {
        ctx->lineas_ =
            core::plataforma::leer_consulta(con, sql_lineas(leidas), {Valor{empresa_id}}, tipos_lineas(leidas));
    }
    ctx->leer_maestros(con);
    g_lecturas.fetch_add(1, std::memory_order_relaxed);
    return ctx;
}

std::shared_ptr<const ContextoAnalisis> ContextoAnalisis::cargar(std::int64_t empresa_id,
                                                                 std::optional<Fecha> fecha_corte,
                                                                 const std::filesystem::path& ruta) {
    // Only reads: a missing store is an error, never an empty file left behind.
    // The connection lives on this thread only: no lock around each value read.
    SQLite::Database con = core::sqlite_context::abrir_existente(ruta.empty() ? core::database::DB_PATH() : ruta,
                                                                 "No existe la base de datos: ", {.un_hilo = true});
    core::sqlite_context::Transaccion lectura(con);  // one snapshot for the three reads
    auto ctx = cargar(con, empresa_id, fecha_corte);
    lectura.confirmar();
    return ctx;
}

std::shared_ptr<const ContextoAnalisis> ContextoAnalisis::cargar_columnas(std::int64_t empresa_id,
                                                                          const std::vector<std::string>& columnas,
                                                                          std::optional<Fecha> fecha_corte,
                                                                          const std::filesystem::path& ruta) {
    SQLite::Database con = core::sqlite_context::abrir_existente(ruta.empty() ? core::database::DB_PATH() : ruta,
                                                                 "No existe la base de datos: ", {.un_hilo = true});
    core::sqlite_context::Transaccion lectura(con);  // one snapshot for the three reads
    auto ctx = leer(con, empresa_id, fecha_corte, &columnas);
    lectura.confirmar();
    return ctx;
}

std::shared_ptr<const ContextoAnalisis> ContextoAnalisis::desde_tablas(std::int64_t empresa_id, Tabla lineas,
                                                                       Tabla clientes, Tabla productos,
                                                                       std::optional<Fecha> fecha_corte) {
    std::shared_ptr<ContextoAnalisis> ctx(new ContextoAnalisis());
    ctx->empresa_id_ = empresa_id;
    ctx->fecha_corte_ = fecha_corte;
    ctx->lineas_ = std::move(lineas);
    ctx->clientes_ = std::move(clientes);
    ctx->productos_ = std::move(productos);
    return ctx;
}

std::shared_ptr<const ContextoAnalisis> ContextoAnalisis::con_corte(Fecha corte) const {
    std::shared_ptr<ContextoAnalisis> ctx(new ContextoAnalisis());
    ctx->empresa_id_ = empresa_id_;
    ctx->fecha_corte_ = corte;
    ctx->ruta_bd_ = ruta_bd_;
    ctx->lineas_ =
        lineas_.tiene_columna("fecha") ? lineas_.filtrar(lineas_.fechas("fecha").menor_igual(corte)) : lineas_.copia();
    ctx->clientes_ = clientes_.copia();
    ctx->productos_ = productos_.copia();
    return ctx;
}

std::shared_ptr<ContextoAnalisis::Paso> ContextoAnalisis::Memo::paso(std::type_index tipo, const std::string& clave) {
    std::lock_guard<std::mutex> guarda(mutex);
    auto& p = pasos[std::make_pair(tipo, clave)];
    if (!p) p = std::make_shared<Paso>();
    return p;
}

std::size_t ContextoAnalisis::soltar(std::string_view prefijo) const {
    // The steps are collected under the memo's lock and emptied each under its
    // own, never both at once: a step being computed may be asking the memo
    // for the steps below it.
    std::vector<std::shared_ptr<Paso>> pasos;
    {
        std::lock_guard<std::mutex> guarda(memo_->mutex);
        for (const auto& [clave, paso] : memo_->pasos)
            if (clave.second.starts_with(prefijo)) pasos.push_back(paso);
    }
    std::size_t soltados = 0;
    for (const auto& paso : pasos) {
        std::shared_ptr<const void> valor;
        {
            std::lock_guard<std::mutex> guarda(paso->mutex);
            valor.swap(paso->valor);
        }
        if (valor) ++soltados;
    }  // each value is freed here, outside its step's lock
    return soltados;
}

std::size_t ContextoAnalisis::pasos_memorizados() const { return memo_->calculados.load(std::memory_order_relaxed); }

std::uint64_t ContextoAnalisis::lecturas_historial() { return g_lecturas.load(std::memory_order_relaxed); }

namespace {

// Keeps the rows `filas` (ascending) of a column in place: no second copy
// of the column is made.
template <class T>
void conservar(std::vector<T>& datos, const std::vector<std::size_t>& filas) {
    for (std::size_t k = 0; k < filas.size(); ++k) datos[k] = datos[filas[k]];
    datos.resize(filas.size());
}

void conservar(core::plataforma::Columna& c, const std::vector<std::size_t>& filas) {
    switch (c.tipo()) {
        case TipoColumna::entero: conservar(c.datos_mut<std::int64_t>(), filas); break;
        case TipoColumna::real: conservar(c.datos_mut<double>(), filas); break;
        case TipoColumna::fecha: conservar(c.datos_mut<Fecha>(), filas); break;
        case TipoColumna::booleano: conservar(c.datos_mut<std::uint8_t>(), filas); break;
        case TipoColumna::texto: conservar(c.textos_mut().codigos, filas); break;
    }
    conservar(c.validez_mut(), filas);
}

// A text column's dictionary rebuilt from its rows in order, as a read of
// only those rows builds it.
void recodificar(core::plataforma::Columna& c) {
    core::plataforma::Textos& t = c.textos_mut();
    auto nuevo = std::make_shared<core::plataforma::DiccionarioTextos>();
    constexpr std::uint32_t SIN = static_cast<std::uint32_t>(-1);
    std::vector<std::uint32_t> mapa(t.dic->size(), SIN);
    for (std::size_t i = 0; i < t.codigos.size(); ++i) {
        if (!c.valido(i)) continue;  // a missing text keeps code 0
        std::uint32_t& m = mapa[t.codigos[i]];
        if (m == SIN) m = nuevo->codigo((*t.dic)[t.codigos[i]]);
        t.codigos[i] = m;
    }
    nuevo->soltar_indice();
    t.dic = std::move(nuevo);
}

}  // namespace

namespace {

// One read snapshot for the checks of the copy and the reads of the lines
// (inside the caller's transaction, or one of its own).
class LecturaUnica {
public:
    explicit LecturaUnica(SQLite::Database& con) : con_(con) { con_.exec("SAVEPOINT lineas_sin_filtrar"); }
    ~LecturaUnica() {
        try {
            con_.exec("RELEASE lineas_sin_filtrar");
        } catch (const std::exception&) {
            // Only read: nothing to keep or undo.
        }
    }
    LecturaUnica(const LecturaUnica&) = delete;
    LecturaUnica& operator=(const LecturaUnica&) = delete;

private:
    SQLite::Database& con_;
};

// Whether SQLite reads the company's lines of `sql` in the order of their ids
// (a plain scan of the table): only then are the lines added since a copy
// read after it in the same order as a whole read gives.
bool en_orden_de_ids(SQLite::Database& con, const std::string& sql, std::int64_t empresa_id) {
    SentenciaCruda s(con, "EXPLAIN QUERY PLAN " + sql);
    s.entero(1, empresa_id);
    std::size_t pasos = 0;
    bool escaneo = false;
    while (s.paso()) {
        ++pasos;
        const auto* d = reinterpret_cast<const char*>(sqlite3_column_text(s.q, 3));
        escaneo = d && std::string_view(d) == "SCAN v";
    }
    return pasos == 1 && escaneo;
}

// Whether date() of text `t` may change with the clock ('now' in any case).
bool dia_del_reloj(std::string_view t) {
    for (std::size_t i = 0; i + 3 <= t.size(); ++i)
        if ((t[i] | 0x20) == 'n' && (t[i + 1] | 0x20) == 'o' && (t[i + 2] | 0x20) == 'w') return true;
    return false;
}

}  // namespace

std::optional<LineasSinFiltrar> LineasSinFiltrar::leer_lineas(SQLite::Database& con, std::int64_t empresa_id,
                                                              const std::string& sql, std::int64_t desde,
                                                              const std::unordered_set<std::int64_t>* fuera,
                                                              bool& guardable) {
    const auto leidas = columnas_leidas(nullptr);
    const int k = static_cast<int>(leidas.size());
    LineasSinFiltrar r;
    r.empresa_id_ = empresa_id;
    DiaSqlite dias(con);
    const std::optional<std::string>* dia_previo = nullptr;
    const std::string* interno_previo = nullptr;
    std::vector<Valor> parametros{Valor{empresa_id}};
    if (desde > 0) parametros.emplace_back(desde);
    auto lineas = core::plataforma::leer_consulta_uniforme(
        con, desde > 0 ? sql + " AND v.venta_id > ? ORDER BY v.venta_id" : sql, parametros, tipos_lineas(leidas), 3,
        [&](sqlite3_stmt* q) {
            // A bonus line is neither a purchase nor an engine line: not kept.
            if (fuera && sqlite3_column_type(q, k) != SQLITE_NULL && fuera->count(sqlite3_column_int64(q, k)))
                return false;
            r.marcadas_.push_back(sqlite3_column_int(q, k + 2) != 0 ? 1 : 0);
            // A text's day stays where DiaSqlite keeps it, one place per text
            // (another class's day is rewritten in one shared place): a line
            // with the text of the line before takes its day unchanged.
            const bool texto = sqlite3_column_type(q, k + 1) == SQLITE_TEXT;
            const std::optional<std::string>& d = dias.de(q, k + 1);
            if (!texto || &d != dia_previo) {
                if (texto && dia_del_reloj(reinterpret_cast<const char*>(sqlite3_column_text(q, k + 1))))
                    guardable = false;
                interno_previo = d ? &*r.textos_dia_.insert(*d).first : nullptr;
                dia_previo = texto ? &d : nullptr;
            }
            r.dias_.push_back(interno_previo);
            return true;
        });
    if (!lineas) return std::nullopt;
    r.lineas_ = std::move(*lineas);
    r.fijar_columna_cliente();
    r.leidas_de_sqlite_ = r.filas();
    return r;
}

std::optional<LineasSinFiltrar> LineasSinFiltrar::leer_con_copia(SQLite::Database& con, std::int64_t empresa_id,
                                                                 const std::string& sql) {
    namespace lg = lineas_guardadas;
    const char* archivo = sqlite3_db_filename(con.getHandle(), "main");
    const std::filesystem::path bd = archivo ? archivo : "";
    const auto revision = revision_ventas::leer(con);
    const bool con_copia = !bd.empty() && revision && en_orden_de_ids(con, sql, empresa_id);
    const auto sello_de = [&](std::int64_t hasta, std::int64_t cuenta) {
        return lg::Sello{revision->identidad, revision->revision, revision->marca, empresa_id, hasta, cuenta, sql};
    };

    std::optional<LineasSinFiltrar> r;
    std::int64_t desde = 0;
    lg::Estado estado;
    if (con_copia) {
        // A copy written before later loads still describes the lines up to
        // its highest id while the store went through the load it saw last.
        auto copia = lg::leer(bd, [&](const lg::Sello& s) {
            lg::Sello vigente = sello_de(s.hasta, s.cuenta);
            vigente.marca = s.marca;
            return s == vigente && revision_ventas::marca_conocida(con, s.marca) &&
                   lineas_carga::lineas_hasta(con, empresa_id, s.hasta) == s.cuenta;
        });
        const auto columnas = columnas_leidas(nullptr);
        if (copia && copia->lineas.columnas() == columnas.size()) {
            bool iguales = true;
            for (std::size_t j = 0; j < columnas.size(); ++j)
                iguales = iguales && copia->lineas.nombres()[j] == columnas[j].nombre &&
                          copia->lineas.columna(j).tipo() == columnas[j].tipo;
            if (iguales) {
                LineasSinFiltrar g;
                g.empresa_id_ = empresa_id;
                g.desde_copia_ = true;
                g.lineas_ = std::move(copia->lineas);
                g.fijar_columna_cliente();
                std::vector<const std::string*> interno(copia->dias.size(), nullptr);
                for (std::size_t d = 1; d < copia->dias.size(); ++d)
                    interno[d] = &*g.textos_dia_.insert(std::move(copia->dias[d])).first;
                g.dias_.reserve(copia->codigos_dia.size() + copia->codigos_dia.size() / 8 + 65536);
                for (const std::uint32_t c : copia->codigos_dia) g.dias_.push_back(interno[c]);
                g.marcadas_ = std::move(copia->marcas);
                desde = copia->sello.hasta;
                estado = std::move(copia->estado);
                estado.dias = std::move(interno);
                r = std::move(g);
            }
        }
    }

    bool guardable = true;
    auto nuevas = leer_lineas(con, empresa_id, sql, r ? desde : 0, nullptr, guardable);
    if (!nuevas) return std::nullopt;
    const std::size_t leidas = nuevas->filas();
    if (r) r->anexar(std::move(*nuevas));
    else r = std::move(nuevas);
    r->leidas_de_sqlite_ = leidas;

    // A whole read writes the whole copy; lines added after the copy go into
    // a segment of their own.
    if (con_copia && guardable && (!r->desde_copia_ || leidas > 0)) {
        const auto& ids = r->lineas_.columna("venta_id").datos<std::int64_t>();
        const std::int64_t hasta = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
        const auto sello = sello_de(hasta, static_cast<std::int64_t>(r->filas()));
        if (r->desde_copia_) (void)lg::anexar(bd, sello, r->lineas_, r->dias_, r->marcadas_, estado);
        else (void)lg::escribir(bd, sello, r->lineas_, r->dias_, r->marcadas_);
    } else if (!guardable && !bd.empty()) {
        std::error_code ec;
        std::filesystem::remove(lg::ruta(bd), ec);
    }
    return r;
}

namespace {

// The table again over its columns after they changed length in place.
void rehacer(Tabla& t) {
    Tabla r;
    for (const auto& nombre : t.nombres()) r.agregar_columna(nombre, std::move(t.columna_mut(nombre)));
    t = std::move(r);
}

}  // namespace

void LineasSinFiltrar::anexar(LineasSinFiltrar&& otras) {
    for (std::size_t j = 0; j < lineas_.columnas(); ++j)
        lineas_.columna_mut(lineas_.nombres()[j]).anexar(otras.lineas_.columna(j));
    rehacer(lineas_);
    dias_.reserve(dias_.size() + otras.dias_.size());
    for (const std::string* d : otras.dias_) dias_.push_back(d ? &*textos_dia_.insert(*d).first : nullptr);
    marcadas_.insert(marcadas_.end(), otras.marcadas_.begin(), otras.marcadas_.end());
}

void LineasSinFiltrar::quitar(const std::unordered_set<std::int64_t>& ids) {
    if (ids.empty()) return;
    const auto& venta = lineas_.columna("venta_id").datos<std::int64_t>();
    std::vector<std::size_t> filas;
    filas.reserve(venta.size());
    for (std::size_t i = 0; i < venta.size(); ++i)
        if (!ids.count(venta[i])) filas.push_back(i);
    if (filas.size() == venta.size()) return;
    for (const auto& nombre : lineas_.nombres()) conservar(lineas_.columna_mut(nombre), filas);
    rehacer(lineas_);
    conservar(dias_, filas);
    conservar(marcadas_, filas);
}

std::optional<LineasSinFiltrar> LineasSinFiltrar::leer(SQLite::Database& con, std::int64_t empresa_id,
                                                       const std::string& marca_sql) {
    if (!vista_conocida(con)) return std::nullopt;
    const LecturaUnica unica(con);
    const auto leidas = columnas_leidas(nullptr);
    // The same scan of `ventas` as the filtered read, with three hidden columns.
    const std::string sql = sql_lineas(
        leidas, "ventas", ", v.venta_id, v.fecha, (" + (marca_sql.empty() ? std::string("0") : marca_sql) + ")");
    const auto bonificaciones = leer_bonificaciones(con);
    // Every line (through the copy when it is current), then the bonus lines
    // left out: their classes change between runs, the lines do not.
    if (auto r = leer_con_copia(con, empresa_id, sql)) {
        r->quitar(bonificaciones);
        return r;
    }
    // Storage that is not uniform over every line may still be over the
    // lines kept: the read that leaves bonus lines out as it goes.
    bool guardable = true;
    return leer_lineas(con, empresa_id, sql, 0, &bonificaciones, guardable);
}

void LineasSinFiltrar::fijar_columna_cliente() {
    const auto nombres = lineas_.nombres();
    columna_cliente_ =
        static_cast<std::size_t>(std::find(nombres.begin(), nombres.end(), "cliente_id_orbel") - nombres.begin());
}

std::optional<std::int64_t> LineasSinFiltrar::cliente(std::size_t i) const {
    const auto& c = lineas_.columna(columna_cliente_);
    if (!c.valido(i)) return std::nullopt;
    return c.datos<std::int64_t>()[i];
}

Contexto LineasSinFiltrar::contexto(SQLite::Database& con, std::optional<Fecha> fecha_corte) {
    const BaseOperativaVista base(con, empresa_id_);
    std::vector<std::size_t> admitidas;
    admitidas.reserve(filas());
    for (std::size_t i = 0; i < filas(); ++i)
        if (base.admite(cliente(i), [&] { return dias_[i]; })) admitidas.push_back(i);
    dias_ = {};
    marcadas_ = {};
    textos_dia_ = {};
    // Each column kept in place and moved into the context's table.
    Tabla filtradas;
    for (const auto& nombre : lineas_.nombres()) {
        core::plataforma::Columna& c = lineas_.columna_mut(nombre);
        conservar(c, admitidas);
        if (c.tipo() == TipoColumna::texto) recodificar(c);
        filtradas.agregar_columna(nombre, std::move(c));
    }
    lineas_ = Tabla();
    std::shared_ptr<ContextoAnalisis> ctx(new ContextoAnalisis());
    ctx->empresa_id_ = empresa_id_;
    ctx->fecha_corte_ = fecha_corte;
    ctx->ruta_bd_ = con.getFilename();
    ctx->lineas_ = std::move(filtradas);
    ctx->leer_maestros(con);
    g_lecturas.fetch_add(1, std::memory_order_relaxed);
    return ctx;
}

}  // namespace core::motores

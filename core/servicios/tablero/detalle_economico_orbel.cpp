// Lookups, engine rows and the product base of the economic detail.
#include "core/servicios/tablero/detalle_economico_orbel.hpp"

#include "core/almacen/memo_estado_datos.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "core/almacen/esquema.hpp"
#include "core/almacen/database.hpp"
#include "core/motores/proteger/proteger_margen.hpp"
#include "core/motores/proteger/proteger_precio_senal.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/texto.hpp"
#include "core/almacen/lectura_registros.hpp"
#include "core/almacen/sqlite_context.hpp"

namespace core::servicios::detalle_economico_orbel {

namespace pf = core::plataforma;
namespace lr = core::servicios::lectura_registros;
using pf::Columna;

// ---- Value functions

std::string normalizar_texto(const Valor& valor) {
    if (pf::es_nulo(valor)) return "";
    return pf::mayusculas(pf::recortar(pf::texto_valor(valor)));
}

std::optional<double> a_float(const Valor& valor, std::optional<double> defecto) {
    if (pf::es_nulo(valor)) return defecto;
    const auto r = pf::real_desde_valor(valor);
    // NaN counts as missing too, so a caller that passes a default gets that default and not a NaN
    // that would spread through its sums.
    if (!r || std::isnan(*r)) return defecto;
    return r;
}

std::optional<double> dividir(std::optional<double> numerador, std::optional<double> denominador) {
    if (!numerador || !denominador || std::isnan(*numerador) || std::isnan(*denominador)) return std::nullopt;
    // The limit applies to the absolute value, so tiny negative denominators are refused as well:
    // 5 / 0.0000001 gives nothing instead of 50,000,000.
    if (std::fabs(*denominador) < 0.000001) return std::nullopt;
    return *numerador / *denominador;
}

std::string formato_moneda(std::optional<double> valor) { return pf::dinero(valor, "—"); }

std::string formato_pct(std::optional<double> valor) { return pf::porcentaje_de_fraccion(valor, 2, "—"); }

std::optional<std::int64_t> calcular_dias(Fecha fecha_corte, std::optional<Fecha> fecha_evento) {
    if (!fecha_evento) return std::nullopt;
    // With a cut of 2024-03-31, an event on 2024-03-01 gives 30 and one on 2024-04-02 gives -2.
    return fecha_corte - *fecha_evento;
}

// ---- Lookups

SQLite::Database conectar() {
    // With query_only on, SQLite refuses statements that would change the database through this
    // connection.
    return core::sqlite_context::abrir_lector_existente(
        core::database::DB_PATH(), "No existe base de datos: ", core::sqlite_context::ESPERA_LECTOR_PANTALLA_MS,
        /*query_only=*/true);
}

ColumnasVentas obtener_columnas_ventas(SQLite::Database& conexion) {
    ColumnasVentas r;
    SQLite::Statement st(conexion, "SELECT name FROM pragma_table_info('ventas')");
    while (st.executeStep()) {
        const std::string nombre = st.getColumn(0).getString();
        r.emplace(pf::minusculas(nombre), nombre);
    }
    return r;
}

std::optional<std::string> buscar_columna(const ColumnasVentas& columnas, const std::vector<std::string>& candidatos) {
    std::vector<std::string_view> nombres;
    nombres.reserve(columnas.size());
    // The views point at the strings held by the map, which must outlive the search; the declared
    // spellings are offered, not the lower-case keys.
    for (const auto& [clave, nombre] : columnas) nombres.push_back(nombre);
    return core::esquema::primera_columna(nombres, candidatos, true);
}

std::string q(const std::string& columna) { return core::sqlite_context::citar_identificador(columna); }

Fecha obtener_fecha_corte(SQLite::Database& conexion, std::int64_t empresa_id, std::optional<Fecha> fecha_corte) {
    // A cut given by the caller wins and the store is not queried.
    if (fecha_corte) return *fecha_corte;
    SQLite::Statement st(conexion,
                         "SELECT fecha_corte_datos FROM ejecuciones_orbel WHERE empresa_id = ? "
                         "ORDER BY ejecucion_id DESC LIMIT 1");
    st.bind(1, static_cast<int64_t>(empresa_id));
    // Having no run is an execution error, while a run whose stored cut cannot be read as a date
    // is a value error, so callers can tell them apart.
    if (!st.executeStep()) throw pf::ErrorEjecucion("No existe una ejecución Orbel para obtener la fecha de corte.");
    const Valor v = lr::valor_columna(st.getColumn(0));
    const auto f = lr::fecha_inicial(v);
    if (!f) throw pf::ErrorValor("La fecha de corte de la ejecución no es una fecha válida: " + pf::texto_valor(v));
    return *f;
}

namespace {

// SQL LIKE over code points: '%' any run, '_' any one character.
bool coincide_like(const std::u32string& patron, const std::u32string& texto) {
    // estrella holds the position of the last '%' seen and marca the place in the text where the
    // pattern after it was last tried. On a mismatch the search returns to that '%' and lets it
    // absorb one more character. With "%AB%" and "XAAB", the tries at X and at the first A fail,
    // the one at the second A matches AB, and the final '%' takes the empty rest.
    std::size_t p = 0, t = 0, estrella = std::u32string::npos, marca = 0;
    while (t < texto.size()) {
        if (p < patron.size() && (patron[p] == U'_' || patron[p] == texto[t])) {
            ++p;
            ++t;
        } else if (p < patron.size() && patron[p] == U'%') {
            // Remembering only the latest '%' is enough: whatever an earlier one could absorb, the
            // later one can absorb too.
            estrella = p++;
            marca = t;
        } else if (estrella != std::u32string::npos) {
            p = estrella + 1;
            t = ++marca;
        } else {
            return false;
        }
    }
    while (p < patron.size() && patron[p] == U'%') ++p;
    // The text is used up here, so the match holds only if no pattern is left: "%AB" against "A"
    // stops before B and fails.
    return p == patron.size();
}

}  // namespace

// Tries three readings of the text over one list of the company's clients, from strictest to
// loosest, and returns at the first that settles it. A number that is not one of these ids goes on
// to be tried as a name.
ClienteResuelto resolver_cliente(SQLite::Database& conexion, std::int64_t empresa_id, const std::string& cliente) {
    const Tabla clientes = pf::leer_consulta(
        conexion, "SELECT cliente_id_orbel, razon_social FROM clientes WHERE empresa_id = ? ORDER BY razon_social",
        {Valor{empresa_id}}, {{"razon_social", pf::TipoColumna::texto}});
    const auto ids = clientes.enteros("cliente_id_orbel");
    const auto nombres = clientes.textos("razon_social");
    if (const auto id = pf::entero_desde_texto(cliente))
        for (std::size_t i = 0; i < clientes.filas(); ++i)
            if (ids[i] == *id) return {ids[i], nombres[i]};
    // Names compare in full Unicode upper case (the store's UPPER is ASCII only).
    const std::string exacto = pf::mayusculas(pf::recortar(cliente));
    // The exact pass must precede the partial one: "ACME" then resolves to ACME even if ACME NORTE
    // also exists. If two clients share the name, the first in razon_social order is returned.
    for (std::size_t i = 0; i < clientes.filas(); ++i)
        if (pf::mayusculas(pf::recortar(nombres[i])) == exacto) return {ids[i], nombres[i]};
    // The caller's text goes into the pattern as it is, so a '%' or '_' typed by the caller acts
    // as a wildcard. Both sides are turned into code points so that '_' stands for one character
    // and not one byte.
    const std::u32string patron = pf::a_codigos("%" + pf::mayusculas(cliente) + "%");
    std::vector<std::size_t> candidatos;
    // Stopping at ten limits the error list without harming the uniqueness test: a single
    // candidate is only possible when the loop has walked all the clients.
    for (std::size_t i = 0; i < clientes.filas() && candidatos.size() < 10; ++i)
        if (coincide_like(patron, pf::a_codigos(pf::mayusculas(nombres[i])))) candidatos.push_back(i);
    if (candidatos.size() == 1) return {ids[candidatos[0]], nombres[candidatos[0]]};
    // The client is the caller's text: one that names no client, or several, is bad input.
    if (candidatos.empty()) throw pf::ErrorValor("No se encontró el cliente: " + cliente);
    std::string mensaje = "La búsqueda del cliente es ambigua.\n";
    // Each candidate is listed with its id, which the caller can use to repeat the search without
    // ambiguity.
    for (std::size_t i : candidatos) mensaje += "\n- " + std::to_string(ids[i]) + ": " + nombres[i];
    throw pf::ErrorValor(mensaje);
}

ProductoDetalle obtener_producto(SQLite::Database& conexion, std::optional<std::int64_t> producto_id_orbel) {
    ProductoDetalle r;
    if (!producto_id_orbel) return r;
    // Set before the query, so a product that productos does not hold still returns its id, with
    // sku and name missing.
    r.producto_id_orbel = producto_id_orbel;
    SQLite::Statement st(conexion,
                         "SELECT producto_id_orbel, sku_origen, producto FROM productos "
                         "WHERE producto_id_orbel = ?");
    st.bind(1, static_cast<int64_t>(*producto_id_orbel));
    if (st.executeStep()) {
        r.producto_id_orbel = st.getColumn(0).getInt64();
        if (!st.getColumn(1).isNull()) r.sku = st.getColumn(1).getString();
        if (!st.getColumn(2).isNull()) r.producto = st.getColumn(2).getString();
    }
    return r;
}

// ---- Engine rows

namespace {

// Engine tables by company, state of its stored data and cut (days): a new
// import or a new run gives a new key.
using MemoTablas = lr::MemoEstadoDatos<std::int32_t, Tabla>;
constexpr std::size_t CAPACIDAD_MEMO = 16;

// Margin and price need separate stores: the same company, state and cut would give the same key
// for two different tables.
struct Almacen {
    MemoTablas margen{CAPACIDAD_MEMO};
    MemoTablas precio{CAPACIDAD_MEMO};
};

Almacen& almacen() {
    // Built on first use; C++ guarantees that a local static is initialised once even when several
    // threads arrive together.
    static Almacen a;
    return a;
}

// Grows on each engine run, including runs that throw or whose table is then rejected.
// limpiar_caches does not reset it.
std::atomic<std::uint64_t> ejecuciones{0};

bool tiene_columnas(const Tabla& t, const std::vector<std::string>& requeridas) {
    for (const auto& c : requeridas)
        if (!t.tiene_columna(c)) return false;
    return true;
}

// Shared path of both engines: read the state of the data, look in the chosen store, and call
// motor only on a miss. The pointer to member selects which store of Almacen is used.
template <class Motor>
std::shared_ptr<const Tabla> cargar(MemoTablas Almacen::*memo, SQLite::Database& con, std::int64_t empresa_id,
                                    Fecha corte, const std::vector<std::string>& requeridas, const char* mensaje,
                                    Motor&& motor) {
    // The state is read before the engine runs. If the data changes meanwhile, the table stays
    // filed under the older state, and the next call, seeing the new one, misses and runs the
    // engine again.
    const lr::EstadoDatosEmpresa estado = lr::estado_datos_empresa(con, empresa_id);
    MemoTablas& m = almacen().*memo;
    if (auto tabla = m.buscar(empresa_id, estado, corte.dias)) return tabla;
    ++ejecuciones;
    auto tabla = std::make_shared<const Tabla>(motor());
    // The check stands before the table is stored, so an empty or incomplete result is not served
    // later; the next call tries the engine again.
    if (tabla->filas() == 0 || !tiene_columnas(*tabla, requeridas)) throw pf::ErrorEjecucion(mensaje);
    return m.guardar(empresa_id, estado, corte.dias, std::move(tabla));
}

}  // namespace

namespace detalle {
std::uint64_t ejecuciones_motor() { return ejecuciones.load(); }
}  // namespace detalle

void limpiar_caches() {
    // Tables already handed out stay usable, since their callers share ownership of them.
    almacen().margen.limpiar();
    almacen().precio.limpiar();
}

std::shared_ptr<const Tabla> cargar_senal_margen(SQLite::Database& conexion, std::int64_t empresa_id,
                                                 Fecha fecha_corte) {
    // The connection serves only to read the state of the data; the engine itself receives just
    // the company and the cut.
    return cargar(&Almacen::margen, conexion, empresa_id, fecha_corte,
                  {"cliente_id_orbel", "producto_id_orbel", "senal", "margen_pct_actual"},
                  "No fue posible localizar la salida de VIZAZIZO Margen.", [&] {
                      const auto r = core::motores::proteger::ejecutar_proteger_margen_senal(empresa_id, fecha_corte);
                      return r->senales.copia();
                  });
}

std::shared_ptr<const Tabla> cargar_senal_precio(SQLite::Database& conexion, std::int64_t empresa_id,
                                                 Fecha fecha_corte) {
    // Every priced pair of the current-price step, signalled or not.
    return cargar(&Almacen::precio, conexion, empresa_id, fecha_corte,
                  {"cliente_id_orbel", "producto_id_orbel", "precio_actual"},
                  "No fue posible localizar la salida de VIZAZIZO Precio.", [&] {
                      const auto r = core::motores::proteger::ejecutar_proteger_precio_senal(empresa_id, fecha_corte);
                      // Without a current-price step an empty table is returned, which cargar then
                      // turns into the error message above.
                      return r->actual ? r->actual->estado.copia() : Tabla{};
                  });
}

std::optional<Registro> elegir_fila(const Tabla& tabla, std::int64_t cliente_id_orbel,
                                    std::optional<std::int64_t> producto_id_orbel,
                                    const std::vector<std::string>& candidatos_impacto) {
    const Columna& clientes = tabla.columna("cliente_id_orbel");
    const Columna& productos = tabla.columna("producto_id_orbel");
    std::vector<std::size_t> filas;
    for (std::size_t i = 0; i < tabla.filas(); ++i) {
        // A cell that is not an integer converts to an empty optional, which differs from every
        // id, so that row is skipped.
        if (pf::entero_desde_valor(clientes.valor(i)) != cliente_id_orbel) continue;
        if (producto_id_orbel && pf::entero_desde_valor(productos.valor(i)) != *producto_id_orbel) continue;
        filas.push_back(i);
    }
    if (filas.empty()) return std::nullopt;
    const std::string* impacto = nullptr;
    // The first candidate column the table has is used for all the rows, even if its cells are
    // empty; the next candidates are not tried row by row.
    for (const auto& c : candidatos_impacto)
        if (tabla.tiene_columna(c)) {
            impacto = &c;
            break;
        }
    // Indexed by table row and not by position in filas, so the comparator can look up the values
    // while filas is being reordered.
    std::vector<double> orden(tabla.filas(), 0.0);
    if (impacto) {
        const Columna& col = tabla.columna(*impacto);
        // The sign is ignored: an impact of -500 ranks above one of 300. Missing values count as 0
        // and go last.
        for (std::size_t i : filas) orden[i] = std::fabs(a_float(col.valor(i), 0.0).value_or(0.0));
        // The sort is stable, so rows with equal impact keep the order of the table and the choice
        // is repeatable.
        std::stable_sort(filas.begin(), filas.end(), [&](std::size_t x, std::size_t y) { return orden[x] > orden[y]; });
    }
    Registro r;
    for (std::size_t j = 0; j < tabla.columnas(); ++j) r.poner(tabla.nombre(j), tabla.columna(j).valor(filas[0]));
    // Added only when an impact column was found. Without one, the first matching row of the table
    // is returned and this field is absent.
    if (impacto) r.poner("_impacto_orden", Valor{orden[filas[0]]});
    return r;
}

std::optional<Registro> elegir_margen_cliente(SQLite::Database& conexion, std::int64_t empresa_id,
                                              std::int64_t cliente_id_orbel, Fecha fecha_corte,
                                              std::optional<std::int64_t> producto_id_orbel) {
    const auto t = cargar_senal_margen(conexion, empresa_id, fecha_corte);
    // The order of these names is the order of preference for the ranking column.
    return elegir_fila(*t, cliente_id_orbel, producto_id_orbel,
                       {"impacto_economico", "perdida_margen_negativo_actual", "impacto_deterioro_referencia"});
}

std::optional<Registro> elegir_precio_cliente(SQLite::Database& conexion, std::int64_t empresa_id,
                                              std::int64_t cliente_id_orbel, Fecha fecha_corte,
                                              std::optional<std::int64_t> producto_id_orbel) {
    const auto t = cargar_senal_precio(conexion, empresa_id, fecha_corte);
    // The price table also holds pairs without a signal, so the row chosen here may be one of
    // them.
    return elegir_fila(*t, cliente_id_orbel, producto_id_orbel,
                       {"impacto_economico_referencia", "brecha_economica_actual", "impacto_economico"});
}

// Builds one aggregate query from the columns that ventas really has. Only venta_neta is required;
// the other figures are left missing when their column is.
BaseProducto obtener_base_producto_90d(SQLite::Database& conexion, std::int64_t empresa_id,
                                       std::int64_t cliente_id_orbel, std::int64_t producto_id_orbel,
                                       Fecha fecha_corte) {
    const auto columnas = obtener_columnas_ventas(conexion);
    const auto neta = buscar_columna(columnas, {"venta_neta"});
    if (!neta) throw pf::ErrorEjecucion("La tabla ventas no contiene la columna venta_neta.");
    const auto cantidad = buscar_columna(columnas, {"cantidad"});
    const auto costo = buscar_columna(columnas, {"costo_total", "costo"});
    const auto unitario = buscar_columna(columnas, {"costo_unitario"});
    const auto documento = buscar_columna(columnas, {"documento", "documento_origen", "folio"});
    // The query returns five columns in a fixed order whatever the table offers, with NULL in
    // place of what is absent, so the reads below can rely on positions 0 to 4. Column names
    // cannot be bound as parameters, hence the quoting through q; the values are bound.
    std::string sql = "SELECT COALESCE(SUM(" + q(*neta) + "), 0), MAX(date(fecha)), ";
    sql += cantidad ? "COALESCE(SUM(" + q(*cantidad) + "), 0), " : "NULL, ";
    // A total cost column is preferred. Otherwise the cost is unit cost times quantity, multiplied
    // line by line before adding: 2 units at 10 and 3 at 20 give 80. With neither, it stays NULL.
    if (costo) sql += "COALESCE(SUM(" + q(*costo) + "), 0), ";
    else if (unitario && cantidad) sql += "COALESCE(SUM(" + q(*unitario) + " * " + q(*cantidad) + "), 0), ";
    else sql += "NULL, ";
    sql += documento ? "COUNT(DISTINCT " + q(*documento) + ")" : "NULL";
    sql +=
        " FROM ventas WHERE empresa_id = ? AND cliente_id_orbel = ? AND producto_id_orbel = ? "
        "AND tratamiento_movimiento = 'VENTA' AND date(fecha) BETWEEN ? AND ?";
    SQLite::Statement st(conexion, sql);
    st.bind(1, static_cast<int64_t>(empresa_id));
    st.bind(2, static_cast<int64_t>(cliente_id_orbel));
    st.bind(3, static_cast<int64_t>(producto_id_orbel));
    // BETWEEN includes both ends, so going back 89 days covers 90: a cut of 2024-03-31 starts on
    // 2024-01-02.
    st.bind(4, pf::texto_iso(fecha_corte - 89));
    st.bind(5, pf::texto_iso(fecha_corte));
    // An aggregate without GROUP BY yields one row even when no sale matches, so there is a row to
    // read. In that case the sums and the document count are 0, where their columns exist, and the
    // last sale date is NULL.
    st.executeStep();
    BaseProducto b;
    b.venta_neta = a_float(lr::valor_columna(st.getColumn(0)), 0.0).value_or(0.0);
    if (!st.getColumn(1).isNull()) b.fecha_ultima_venta_producto = pf::fecha_desde_iso(st.getColumn(1).getString());
    // A quantity of 0 and a missing one differ: 0 comes from a column with nothing to add, missing
    // means there is no such column. The cost follows the same rule.
    if (!st.getColumn(2).isNull()) b.cantidad = st.getColumn(2).getDouble();
    if (!st.getColumn(3).isNull()) b.costo_total = st.getColumn(3).getDouble();
    if (!st.getColumn(4).isNull()) b.documentos = st.getColumn(4).getInt64();
    return b;
}

}  // namespace core::servicios::detalle_economico_orbel

// The base schema of the commercial database: eleven tables and seven indices.
#include <array>
#include <string_view>

#include "core/almacen/database.hpp"

namespace core::database {
namespace {

using esquema::Columna;
using esquema::Indice;
using esquema::Tabla;
using namespace std::string_view_literals;

// Paired with the exact type INTEGER in every table, which SQLite demands for AUTOINCREMENT: the
// column becomes the rowid itself, and the id of a deleted row is not handed out again.
constexpr std::string_view AUTO = "PRIMARY KEY AUTOINCREMENT";
constexpr std::string_view NN = "NOT NULL";
// Despite the name it stores the time too, in UTC, as "YYYY-MM-DD HH:MM:SS". It applies only when
// an INSERT leaves the column out; an explicit NULL stays NULL.
constexpr std::string_view HOY = "DEFAULT CURRENT_TIMESTAMP";
// Typed string_view so that std::array deduces that element type in the lists below. SQLite
// enforces the clause only on connections with foreign_keys ON, which is a setting of each
// connection and not of the stored file.
constexpr std::string_view FK_EMPRESA = "FOREIGN KEY (empresa_id) REFERENCES empresas(empresa_id)";

// The array's length is deduced, so a column is added by adding its entry. That reaches new stores
// only: the table is created with IF NOT EXISTS, which leaves a table already there as it was.
constexpr std::array EMPRESAS{
    Columna{"empresa_id", "INTEGER", AUTO},     Columna{"nombre", "TEXT", NN},
    Columna{"moneda", "TEXT", "DEFAULT 'MXN'"}, Columna{"fecha_creacion", "TEXT", HOY},
    Columna{"fecha_ultima_carga", "TEXT", ""},  Columna{"activa", "INTEGER", "DEFAULT 1"},
};
// The element type is written out because an empty list gives std::array nothing to deduce it
// from. An empty span makes sql_crear_tabla close the statement right after the last column.
constexpr std::array<std::string_view, 0> SIN_RESTRICCIONES{};

// An INSERT giving just empresa_id and nombre_archivo is complete: the four row counts start at 0,
// estado at 'PENDIENTE' and tipo_carga at 'INICIAL'. No constraint covers hash_archivo, so the
// schema itself accepts the same hash twice.
constexpr std::array CARGAS{
    Columna{"carga_id", "INTEGER", AUTO},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"nombre_archivo", "TEXT", NN},
    Columna{"hash_archivo", "TEXT", ""},
    Columna{"fecha_carga", "TEXT", HOY},
    Columna{"fecha_minima", "TEXT", ""},
    Columna{"fecha_maxima", "TEXT", ""},
    Columna{"filas_archivo", "INTEGER", "DEFAULT 0"},
    Columna{"filas_importadas", "INTEGER", "DEFAULT 0"},
    Columna{"filas_excluidas", "INTEGER", "DEFAULT 0"},
    Columna{"filas_duplicadas", "INTEGER", "DEFAULT 0"},
    Columna{"estado", "TEXT", "DEFAULT 'PENDIENTE'"},
    Columna{"tipo_carga", "TEXT", "DEFAULT 'INICIAL'"},
};
constexpr std::array R_CARGAS{FK_EMPRESA};

constexpr std::array MAPEOS{
    Columna{"mapeo_id", "INTEGER", AUTO}, Columna{"empresa_id", "INTEGER", NN},
    Columna{"campo_orbel", "TEXT", NN},   Columna{"campo_origen", "TEXT", ""},
    Columna{"confianza", "REAL", ""},     Columna{"confirmado_usuario", "INTEGER", "DEFAULT 0"},
};
// One row per company and campo_orbel, so changing a mapping means updating or replacing its row;
// a plain second INSERT fails. The sv suffix is required: a bare literal beside FK_EMPRESA would
// give std::array two element types and not compile.
constexpr std::array R_MAPEOS{FK_EMPRESA, "UNIQUE (empresa_id, campo_orbel)"sv};

constexpr std::array CONFIG_MOVIMIENTOS{
    Columna{"movimiento_config_id", "INTEGER", AUTO},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"valor_origen", "TEXT", NN},
    Columna{"tratamiento", "TEXT", NN},
    Columna{"afecta_venta", "INTEGER", "DEFAULT 0"},
    Columna{"genera_evento_compra", "INTEGER", "DEFAULT 0"},
    Columna{"activo", "INTEGER", "DEFAULT 1"},
};
// The pair is compared byte by byte, SQLite's default collation, so "Venta" and "VENTA" of one
// company are two different values with a row each.
constexpr std::array R_CONFIG_MOVIMIENTOS{FK_EMPRESA, "UNIQUE (empresa_id, valor_origen)"sv};

// The id given by the source may be NULL and is not unique, so whoever inserts must look for an
// existing client first; the schema stops no repeated one. Only the company and razon_social are
// compulsory.
constexpr std::array CLIENTES{
    Columna{"cliente_id_orbel", "INTEGER", AUTO},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"id_cliente_origen", "TEXT", ""},
    Columna{"razon_social", "TEXT", NN},
    Columna{"vendedor", "TEXT", ""},
    Columna{"canal", "TEXT", ""},
    Columna{"segmento", "TEXT", ""},
    Columna{"zona", "TEXT", ""},
    Columna{"estado", "TEXT", ""},
    Columna{"ciudad", "TEXT", ""},
    Columna{"sucursal_cliente", "TEXT", ""},
    Columna{"fecha_primera_compra", "TEXT", ""},
    Columna{"fecha_ultima_compra", "TEXT", ""},
    Columna{"activo", "INTEGER", "DEFAULT 1"},
};
constexpr std::array R_CLIENTES{FK_EMPRESA};

// As with clients, sku_origen is optional and unconstrained, while the product's own text is
// compulsory.
constexpr std::array PRODUCTOS{
    Columna{"producto_id_orbel", "INTEGER", AUTO},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"sku_origen", "TEXT", ""},
    Columna{"producto", "TEXT", NN},
    Columna{"marca", "TEXT", ""},
    Columna{"categoria", "TEXT", ""},
    Columna{"subcategoria", "TEXT", ""},
    Columna{"familia", "TEXT", ""},
    Columna{"presentacion", "TEXT", ""},
    Columna{"unidad_medida", "TEXT", ""},
    Columna{"fecha_primera_venta", "TEXT", ""},
    Columna{"fecha_ultima_venta", "TEXT", ""},
    Columna{"activo", "INTEGER", "DEFAULT 1"},
};
constexpr std::array R_PRODUCTOS{FK_EMPRESA};

// huella_registro may be NULL, and a unique index treats NULLs as distinct, so lines without a
// fingerprint never collide under INDICE_LINEA. With one, ocurrencia_huella separates equal lines:
// the same company, date and fingerprint can be stored with 1 and with 2, but a second 1 is
// refused. Amounts have no default, so an omitted one is NULL and not 0.
constexpr std::array VENTAS{
    Columna{"venta_id", "INTEGER", AUTO},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"carga_id", "INTEGER", NN},
    Columna{"fecha", "TEXT", NN},
    Columna{"documento", "TEXT", ""},
    Columna{"linea_documento", "TEXT", ""},
    Columna{"pedido", "TEXT", ""},
    Columna{"tipo_documento", "TEXT", ""},
    Columna{"estado_documento", "TEXT", ""},
    Columna{"tratamiento_movimiento", "TEXT", ""},
    Columna{"cliente_id_orbel", "INTEGER", NN},
    Columna{"producto_id_orbel", "INTEGER", NN},
    Columna{"vendedor", "TEXT", ""},
    Columna{"canal", "TEXT", ""},
    Columna{"segmento", "TEXT", ""},
    Columna{"zona", "TEXT", ""},
    Columna{"estado", "TEXT", ""},
    Columna{"ciudad", "TEXT", ""},
    Columna{"almacen", "TEXT", ""},
    Columna{"sucursal", "TEXT", ""},
    Columna{"cantidad", "REAL", ""},
    Columna{"venta_bruta", "REAL", ""},
    Columna{"descuento", "REAL", ""},
    Columna{"descuento_pct", "REAL", ""},
    Columna{"venta_neta", "REAL", ""},
    Columna{"impuestos", "REAL", ""},
    Columna{"venta_con_impuestos", "REAL", ""},
    Columna{"precio_unitario", "REAL", ""},
    Columna{"costo_unitario", "REAL", ""},
    Columna{"costo_total", "REAL", ""},
    Columna{"lista_precios", "TEXT", ""},
    Columna{"promocion", "TEXT", ""},
    Columna{"moneda", "TEXT", ""},
    Columna{"tipo_cambio", "REAL", ""},
    Columna{"fila_origen", "INTEGER", ""},
    Columna{"huella_registro", "TEXT", ""},
    Columna{"ocurrencia_huella", "INTEGER", "DEFAULT 1"},
    Columna{"fecha_importacion", "TEXT", HOY},
};
// No clause names an ON DELETE action, so with enforcement on, a load, client or product cannot be
// deleted while a line refers to it. Each key is checked alone: nothing here ties the client's
// company to the line's empresa_id.
constexpr std::array R_VENTAS{
    FK_EMPRESA,
    "FOREIGN KEY (carga_id) REFERENCES cargas(carga_id)"sv,
    "FOREIGN KEY (cliente_id_orbel) REFERENCES clientes(cliente_id_orbel)"sv,
    "FOREIGN KEY (producto_id_orbel) REFERENCES productos(producto_id_orbel)"sv,
};

constexpr std::array EJECUCIONES_ORBEL{
    Columna{"ejecucion_id", "INTEGER", AUTO},
    Columna{"empresa_id", "INTEGER", NN},
    Columna{"ejecucion_anterior_id", "INTEGER", ""},
    Columna{"fecha_ejecucion", "TEXT", HOY},
    Columna{"fecha_corte_datos", "TEXT", NN},
    Columna{"clientes_analizados", "INTEGER", "DEFAULT 0"},
    Columna{"productos_analizados", "INTEGER", "DEFAULT 0"},
    Columna{"version_motor", "TEXT", ""},
};
// The table refers to itself, linking a run to an earlier one. A NULL ejecucion_anterior_id is not
// checked, which is what lets a first run be stored.
constexpr std::array R_EJECUCIONES_ORBEL{
    FK_EMPRESA,
    "FOREIGN KEY (ejecucion_anterior_id) REFERENCES ejecuciones_orbel(ejecucion_id)"sv,
};

// There is no empresa_id here; the company is reached through ejecucion_id or the client. Measures
// without a default stay NULL when not supplied, while the four counters start at 0.
constexpr std::array RESULTADO_CLIENTE{
    Columna{"resultado_id", "INTEGER", AUTO},
    Columna{"ejecucion_id", "INTEGER", NN},
    Columna{"cliente_id_orbel", "INTEGER", NN},
    Columna{"score_orbel", "REAL", ""},
    Columna{"nivel_prioridad", "TEXT", ""},
    Columna{"venta_90d", "REAL", ""},
    Columna{"venta_90d_impuestos", "REAL", ""},
    Columna{"venta_habitual", "REAL", ""},
    Columna{"variacion_venta_pct", "REAL", ""},
    Columna{"margen_actual", "REAL", ""},
    Columna{"margen_habitual", "REAL", ""},
    Columna{"ultima_compra", "TEXT", ""},
    Columna{"ciclo_habitual", "REAL", ""},
    Columna{"dias_sin_compra", "INTEGER", ""},
    Columna{"dias_atraso", "INTEGER", ""},
    Columna{"regularidad", "REAL", ""},
    Columna{"estado_cliente", "TEXT", ""},
    Columna{"sku_activos", "INTEGER", "DEFAULT 0"},
    Columna{"sku_abandonados", "INTEGER", "DEFAULT 0"},
    Columna{"sku_volumen_bajo", "INTEGER", "DEFAULT 0"},
    Columna{"oportunidades_cross_sell", "INTEGER", "DEFAULT 0"},
    Columna{"fecha_proxima_compra", "TEXT", ""},
    Columna{"valor_compra_habitual", "REAL", ""},
};
// A client has at most one result per run. The index SQLite makes for this UNIQUE leads with
// ejecucion_id, so searches by client alone rely on idx_resultado_cliente.
constexpr std::array R_RESULTADO_CLIENTE{
    "FOREIGN KEY (ejecucion_id) REFERENCES ejecuciones_orbel(ejecucion_id)"sv,
    "FOREIGN KEY (cliente_id_orbel) REFERENCES clientes(cliente_id_orbel)"sv,
    "UNIQUE (ejecucion_id, cliente_id_orbel)"sv,
};

// producto_id_orbel may be NULL for an opportunity tied to no single product, and its foreign key
// then passes unchecked. No UNIQUE exists, so storing the same finding twice in a run gives two
// rows.
constexpr std::array OPORTUNIDADES{
    Columna{"oportunidad_id", "INTEGER", AUTO},
    Columna{"ejecucion_id", "INTEGER", NN},
    Columna{"cliente_id_orbel", "INTEGER", NN},
    Columna{"producto_id_orbel", "INTEGER", ""},
    Columna{"familia", "TEXT", NN},
    Columna{"detector", "TEXT", NN},
    Columna{"score", "REAL", ""},
    Columna{"nivel", "TEXT", ""},
    Columna{"impacto", "REAL", ""},
    Columna{"confianza", "REAL", ""},
    Columna{"urgencia", "REAL", ""},
    Columna{"accionabilidad", "REAL", ""},
    Columna{"importe_referencia", "REAL", ""},
    Columna{"tipo_importe", "TEXT", ""},
    Columna{"descripcion", "TEXT", ""},
    Columna{"accion_recomendada", "TEXT", ""},
    Columna{"estado", "TEXT", "DEFAULT 'PENDIENTE'"},
    Columna{"fecha_deteccion", "TEXT", HOY},
};
constexpr std::array R_OPORTUNIDADES{
    "FOREIGN KEY (ejecucion_id) REFERENCES ejecuciones_orbel(ejecucion_id)"sv,
    "FOREIGN KEY (cliente_id_orbel) REFERENCES clientes(cliente_id_orbel)"sv,
    "FOREIGN KEY (producto_id_orbel) REFERENCES productos(producto_id_orbel)"sv,
};

// Many rows may point to one opportunity. Unlike in oportunidades, estado has no default, so each
// INSERT must state it.
constexpr std::array SEGUIMIENTO{
    Columna{"seguimiento_id", "INTEGER", AUTO},
    Columna{"oportunidad_id", "INTEGER", NN},
    Columna{"estado", "TEXT", NN},
    Columna{"fecha", "TEXT", HOY},
    Columna{"comentario", "TEXT", ""},
    Columna{"importe_recuperado", "REAL", ""},
    Columna{"usuario", "TEXT", ""},
    Columna{"fecha_proxima_gestion", "TEXT", ""},
    Columna{"resultado_gestion", "TEXT", ""},
};
constexpr std::array R_SEGUIMIENTO{"FOREIGN KEY (oportunidad_id) REFERENCES oportunidades(oportunidad_id)"sv};

// Each table comes after those it references, for instance ventas after cargas, clientes and
// productos. The entries hold spans over the arrays above, not copies, which is why those arrays
// live at namespace scope.
constexpr std::array TABLAS{
    Tabla{"empresas", EMPRESAS, SIN_RESTRICCIONES},
    Tabla{"cargas", CARGAS, R_CARGAS},
    Tabla{"mapeos", MAPEOS, R_MAPEOS},
    Tabla{"config_movimientos", CONFIG_MOVIMIENTOS, R_CONFIG_MOVIMIENTOS},
    Tabla{"clientes", CLIENTES, R_CLIENTES},
    Tabla{"productos", PRODUCTOS, R_PRODUCTOS},
    Tabla{"ventas", VENTAS, R_VENTAS},
    Tabla{"ejecuciones_orbel", EJECUCIONES_ORBEL, R_EJECUCIONES_ORBEL},
    Tabla{"resultado_cliente", RESULTADO_CLIENTE, R_RESULTADO_CLIENTE},
    Tabla{"oportunidades", OPORTUNIDADES, R_OPORTUNIDADES},
    Tabla{"seguimiento", SEGUIMIENTO, R_SEGUIMIENTO},
};

// INDICE_LINEA is the one unique entry; the others leave unico at false. It is reused from the
// header because crear_tablas_base recognises it by name, to hold it back while a store has the
// old key.
constexpr std::array INDICES{
    Indice{"idx_ventas_empresa_fecha", "ventas", "empresa_id, fecha"},
    Indice{"idx_ventas_cliente", "ventas", "cliente_id_orbel"},
    Indice{"idx_ventas_producto", "ventas", "producto_id_orbel"},
    Indice{"idx_ventas_documento", "ventas", "empresa_id, documento"},
    Indice{"idx_oportunidades_cliente", "oportunidades", "cliente_id_orbel"},
    Indice{"idx_resultado_cliente", "resultado_cliente", "cliente_id_orbel"},
    INDICE_LINEA,
};

}  // namespace

// Both spans view constexpr arrays with static storage, so callers may keep them for the whole
// run.
std::span<const esquema::Tabla> TABLAS_BASE() { return TABLAS; }
std::span<const esquema::Indice> INDICES_BASE() { return INDICES; }

}  // namespace core::database

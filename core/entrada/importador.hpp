#pragma once
// Import commit of a validated sales file: line keys and the client and
// product masters, line fingerprints and the sales lines, the load records
// (file digest, the single company, duplicate files, load kind, mapping
// memory, movement configuration, load check). The console import that
// runs them end to end is core/servicios/importacion/importador_consola.hpp.
//
// Every operation that takes a connection writes inside the caller's
// "BEGIN IMMEDIATE" transaction: none of them commits, rolls back or closes
// the connection.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/almacen/lineas_carga.hpp"
#include "core/entrada/mapeador.hpp"
#include "core/plataforma/tabla_celdas.hpp"

namespace core::importador {

using core::mapeador::Propuestas;
using core::plataforma::Celda;
using core::plataforma::ColumnaCeldas;
using core::plataforma::TablaCeldas;

// ---- values bound into SQL ----------------------------------------------------

// A plain value SQLite binds: null, integer, real or text.
using ValorSql = std::variant<std::monostate, std::int64_t, double, std::string>;

// Missing cells (null, not-a-number) become null; integers, reals and texts
// (empty text included) pass as they are; booleans as 0/1; a date-time cell
// as its text.
ValorSql valor_sql(const Celda& valor);

// ---- line keys and masters ----------------------------------------------------

// A copy of the table with `clave_cliente` (the trimmed `id_cliente`, else
// "NOMBRE|" + trimmed `razon_social`) and `clave_producto` (the trimmed `sku`,
// else "PRODUCTO|" + trimmed `producto`) added.
TablaCeldas crear_claves(const TablaCeldas& dataframe);
// The same, reusing the given table's storage.
TablaCeldas crear_claves(TablaCeldas&& dataframe);

struct RegistroCliente {
    std::string clave_cliente;
    std::optional<std::string> id_cliente_origen;
    std::string razon_social;
    std::optional<std::string> vendedor, canal, segmento, zona, estado, ciudad;
    std::optional<std::string> fecha_primera_compra, fecha_ultima_compra;
};

struct RegistroProducto {
    std::string clave_producto;
    std::optional<std::string> sku_origen;
    std::string producto;
    std::optional<std::string> marca, categoria, subcategoria, familia;
    std::optional<std::string> fecha_primera_venta, fecha_ultima_venta;
};

// Key -> internal id of the stored master (looked up by text view).
struct HashTexto {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Mapa = std::unordered_map<std::string, std::int64_t, HashTexto, std::equal_to<>>;

// One record per key, in ascending key order: descriptive values of the
// key's latest line (by date, undated lines last, ties by table order), first
// and last dates of its VENTA lines.
std::vector<RegistroCliente> construir_clientes(const TablaCeldas& dataframe);
std::vector<RegistroProducto> construir_productos(const TablaCeldas& dataframe);

// Update the stored row (found by source id, or by name when there is none;
// lowest id when several match) or insert a new one; returns key -> id.
Mapa guardar_clientes(SQLite::Database& conexion, std::int64_t empresa_id,
                      const std::vector<RegistroCliente>& clientes);
Mapa guardar_productos(SQLite::Database& conexion, std::int64_t empresa_id,
                       const std::vector<RegistroProducto>& productos);

// ---- fingerprints and sales lines ---------------------------------------------

// The 14 fields of a line's fingerprint, in order.
const std::vector<std::string>& CAMPOS_HUELLA();

// The fingerprint text of line i: the 14 fields as text (missing empty,
// reals in their shortest exact form) joined by "|".
std::string texto_huella(const TablaCeldas& dataframe, std::size_t i);

// A copy of the table with `huella_registro` (SHA-256 of the fingerprint
// text) and `ocurrencia_huella` (1, 2, ... among identical lines) added.
TablaCeldas crear_huellas(const TablaCeldas& dataframe);
TablaCeldas crear_huellas(TablaCeldas&& dataframe);

struct ResultadoVentas {
    std::int64_t filas_insertadas = 0;
    std::int64_t filas_duplicadas = 0;  // already stored for the company (same fingerprint and occurrence)
    std::int64_t filas_preparadas = 0;  // one per line of the table
    std::int64_t filas_sin_fecha = 0;   // not stored: the line has no date
    lineas_carga::LineasCarga lineas;   // the lines stored: their ids and dates, kept with the load
};

// Prepares one row per line (client and product through the maps) and
// inserts them with "INSERT OR IGNORE" through one prepared statement. Lines
// without a date are not sent to the store and are counted apart.
// `guardadas`, when given, receives one flag per line of the table: true for
// the lines that went into the store (neither without a date nor duplicated).
ResultadoVentas guardar_ventas(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t carga_id,
                               const TablaCeldas& dataframe, const Mapa& mapa_clientes, const Mapa& mapa_productos,
                               std::vector<bool>* guardadas = nullptr);
// The same, releasing the table as soon as its lines are in the store.
ResultadoVentas guardar_ventas(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t carga_id,
                               TablaCeldas&& dataframe, const Mapa& mapa_clientes, const Mapa& mapa_productos,
                               std::vector<bool>* guardadas = nullptr);

// ---- load records ------------------------------------------------------------

// SHA-256 of the file's bytes, 1 MiB blocks, 64 lowercase hex characters.
std::string calcular_hash_archivo(const std::filesystem::path& ruta_archivo);

// The installation's single company (created as `nombre_empresa`, "MXN"
// when the base has none); ErrorValor when there are two or more.
std::int64_t obtener_o_crear_empresa(SQLite::Database& conexion, const std::string& nombre_empresa);
// The stored name of the installation's single company, the one every load
// goes to whatever name it is given; nothing when the base has no company
// yet (or two or more, which the import refuses).
std::optional<std::string> nombre_empresa_unica(SQLite::Database& conexion);

struct CargaExistente {
    std::int64_t carga_id = 0;
    std::string nombre_archivo;
    std::optional<std::string> fecha_carga;
};
// A completed load of the company with that file digest.
std::optional<CargaExistente> buscar_archivo_duplicado(SQLite::Database& conexion, std::int64_t empresa_id,
                                                       const std::string& hash_archivo);

// "INICIAL" without a completed load, "INCREMENTAL" otherwise.
std::string obtener_tipo_carga(SQLite::Database& conexion, std::int64_t empresa_id);

// Mapping memory: one upsert per target field with a source column.
void guardar_mapeos(SQLite::Database& conexion, std::int64_t empresa_id, const Propuestas& propuestas);

// Movement configuration: one upsert per distinct (type, state, treatment,
// flags) combination of the table, in order of first appearance.
void guardar_config_movimientos(SQLite::Database& conexion, std::int64_t empresa_id, const TablaCeldas& dataframe);

// The load check row, as SQLite returns it (missing aggregates are absent).
struct FilaValidacion {
    std::int64_t lineas = 0;
    std::int64_t clientes = 0;
    std::int64_t productos = 0;
    std::optional<std::string> fecha_minima;
    std::optional<std::string> fecha_maxima;
    std::optional<double> venta_neta;
    std::optional<double> venta_con_impuestos;
    std::optional<std::int64_t> lineas_venta;
    std::optional<std::int64_t> lineas_ajuste;
};
// The load's stored lines, counted again. Sale ids only grow and a load's
// lines are all written by its own transaction: `despues_de_venta`, the
// largest sale id before that transaction (0 when unknown), bounds the read
// to the load's own lines instead of the whole table.
FilaValidacion validar_carga(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t carga_id,
                             std::int64_t despues_de_venta = 0);
// The largest sale id stored (0 with none).
std::int64_t ultima_venta_id(SQLite::Database& conexion);

// ---- pieces shared with the interface's commit ----------------------------------

namespace detalle {

// Called at named points of the two import transactions ("empresa",
// "mapeos", "maestros", "carga", "ventas_filas" and "ventas_indices" within
// the sales insert, "ventas", "calidad", "demo", "confirmar"; after the
// commit "confirmada" and "validar");
// a test throws from it to prove that a failure leaves the base as it was.
extern std::function<void(std::string_view punto)> punto_de_fallo;
void marcar(std::string_view punto);

// Binds a value to parameter `k` (null for none).
void enlazar_valor(SQLite::Statement& q, int k, const ValorSql& v);

// Page cache of the import connection (KiB), large enough that the indices of
// `ventas` are maintained in memory during a large commit.
inline constexpr int CACHE_IMPORTACION_KIB = 262144;
void preparar_conexion_importacion(SQLite::Database& conexion);

// From this many lines, sales going into an empty `ventas` are inserted
// without its secondary indices, which are rebuilt after the rows within the
// same transaction.
inline constexpr std::size_t FILAS_INDICES_DIFERIDOS = 5000;

// Rows of `tabla` whose `tratamiento_movimiento` is VENTA or AJUSTE (a copy,
// attributes kept).
TablaCeldas seleccionar_importables(const TablaCeldas& tabla);
// The same, consuming the table: its storage is reused when every row is
// importable, else released column by column as the rows are copied.
TablaCeldas seleccionar_importables(TablaCeldas&& tabla);
// Rows whose `tratamiento_movimiento` equals `valor`.
std::int64_t contar_tratamiento(const TablaCeldas& tabla, std::string_view valor);
// Smallest and largest non-missing `fecha` text.
std::pair<std::optional<std::string>, std::optional<std::string>> periodo(const TablaCeldas& tabla);
// A copy with `fila_origen` = row index + 2 (replacing an existing column).
void fijar_fila_origen(TablaCeldas& tabla);

// The `cargas` row of a new load (estado "PROCESANDO"); returns its id.
std::int64_t insertar_carga(SQLite::Database& conexion, std::int64_t empresa_id, const std::string& nombre_archivo,
                            const std::string& hash_archivo, const std::optional<std::string>& fecha_minima,
                            const std::optional<std::string>& fecha_maxima, std::int64_t filas_archivo,
                            std::int64_t filas_excluidas, const std::string& tipo_carga);
// The load becomes COMPLETADA with its counters; the company's last-load time
// is set to CURRENT_TIMESTAMP.
void completar_carga(SQLite::Database& conexion, std::int64_t empresa_id, std::int64_t carga_id,
                     std::int64_t filas_insertadas, std::int64_t filas_duplicadas);

// Whether the importable lines (with `fila_origen` and the normaliser's
// record of unreadable values) can be stored: ErrorValor naming the column
// and one unreadable value when no line has a readable date, or none a
// readable net sale; otherwise one warning per field with lines whose value
// is written but unreadable (how many and in which column). `fechas_ilegibles`,
// when given, gets how many lines were told for an unreadable date.
std::vector<std::string> revisar_legibilidad(const TablaCeldas& importables, std::int64_t* fechas_ilegibles = nullptr);

// A load must add something: ErrorValor with the user's message when the
// classified table has no importable line (sale or adjustment) and none left
// to review, or when every dated importable line of `importables` (with its
// fingerprints) is already stored for the company.
void exigir_lineas_importables(const TablaCeldas& clasificado);
// `lineas_archivo`: the file's lines, the refusal counting those it would
// never store.
void exigir_lineas_nuevas(SQLite::Database& conexion, std::int64_t empresa_id, const TablaCeldas& importables,
                          std::int64_t lineas_archivo);
// Both checks on the store as it stands (`DB_PATH`), before a validation is
// shown: nothing to check without a store, a company or sales yet; a file
// already loaded as it is passes (the commit answers it).
// Returns how many of its lines `contar_lineas_reescritas` finds in the store.
std::int64_t comprobar_carga_nueva(const TablaCeldas& clasificado, const std::string& hash);

// The importable dated lines of `lineas` (a classified table, or the
// importable lines, with or without their keys and fingerprints) that the
// store does not hold as they are but that match a stored line of the
// company on date, document, client code, product code (case folded, blanks
// collapsed) and the amounts (quantity, net sale, sale with taxes, unit
// price, total cost) exactly as stored: the same sale written otherwise,
// which the fingerprint counts as new. Each stored line answers one line of
// the file, the file's lines stored as they are first. Reads only the stored
// lines of the file's dates.
std::int64_t contar_lineas_reescritas(SQLite::Database& conexion, std::int64_t empresa_id, const TablaCeldas& lineas);
// The notice of those lines ("" for none), before the commit or, with
// `guardadas`, once they are stored.
std::string aviso_lineas_reescritas(std::int64_t lineas, bool guardadas);

// "{n} líneas importables no se guardaron porque no tienen fecha." (in the
// singular for one line; "" for 0),
// n not counting the `ya_avisadas` lines already told for an unreadable date.
std::string aviso_sin_fecha(std::int64_t filas_sin_fecha, std::int64_t ya_avisadas = 0);

}  // namespace detalle

}  // namespace core::importador

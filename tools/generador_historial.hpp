#pragma once
// Deterministic generator of synthetic sales histories of a food and household
// goods distributor: masters (clients, products, sellers), documents in date
// order and their lines, with the commercial patterns the analysis looks for
// (purchase cycles, lapsed clients, volume drops, abandoned products, price
// spread inside a segment, margin erosion, credit notes, cancelled documents,
// zero-amount bonus lines, seasonality, walk-in clients).
//
// The same options give the same lines, and the same bytes in CSV and xlsx, on
// any platform: the generator uses its own PRNG (xoshiro256** seeded by
// splitmix64), its own integer distributions and integer cents for money, and
// never reads the clock.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/plataforma/fechas.hpp"

namespace tools::generador {

using core::plataforma::Fecha;

// Column headers of a generated history, in file order. They are the headers a
// Spanish sales export uses; the mapping proposal recognises every one that has
// a target field ("Partida", "Pedido", "Unidad de Medida", "Descuento" and
// "Impuestos" have none and stay unmapped).
inline constexpr std::array<std::string_view, 27> COLUMNAS_HISTORIAL = {
    "Fecha",           "Documento",      "Partida",        "Pedido",           "Tipo Documento",
    "Estatus",         "Código Cliente", "Nombre Cliente", "Vendedor",         "Canal",
    "Segmento",        "Zona",           "Ciudad",         "Código Producto",  "Descripción",
    "Categoría",       "Familia",        "Marca",          "Unidad de Medida", "Cantidad",
    "Precio Unitario", "Venta Bruta",    "Descuento",      "Venta Neta",       "Impuestos",
    "Total",           "Costo Unitario"};

// Document types and states written by the generator; all of them are
// recognised by the movement classification.
inline constexpr std::string_view TIPO_FACTURA = "FACTURA";
inline constexpr std::string_view TIPO_NOTA_CREDITO = "NOTA DE CREDITO";
inline constexpr std::string_view TIPO_DEVOLUCION = "DEVOLUCION";
inline constexpr std::string_view TIPO_BONIFICACION = "BONIFICACION";
inline constexpr std::string_view ESTADO_VIGENTE = "VIGENTE";
inline constexpr std::string_view ESTADO_CANCELADA = "CANCELADA";

// Generation options. `tamano` picks a preset; every numeric field left at 0
// takes the preset's value, a positive value overrides it (tests use small
// custom sizes this way).
//   S    = 50,000 lines / 300 clients / 500 products / 8 sellers / 24 months
//   L    = 1,000,000 lines / 5,000 clients / 5,000 products / 40 sellers / 48 months
//   DEMO = 6,000 lines / 150 clients / 300 products / 4 sellers / 24 months
struct OpcionesGenerador {
    std::string tamano = "S";
    std::uint64_t semilla = 42;
    int lineas = 0;
    int clientes = 0;
    int productos = 0;
    int vendedores = 0;
    int meses = 0;
    Fecha fecha_fin{2024, 12, 31};  // last day of the history; no clock is read
    bool bom_utf8 = false;          // CSV: begin with the UTF-8 byte-order mark
    // xlsx: write in libxlsxwriter's constant-memory mode (inline strings, one
    // row in memory). -1 decides by size (more than 200,000 lines), 0 never, 1 always.
    int memoria_constante = -1;
};

// The options with the preset applied and checked. Raises ErrorValor with a
// Spanish message for an unknown size or impossible numbers.
OpcionesGenerador resolver_opciones(const OpcionesGenerador& opciones);

// One generated line. Texts are views valid only during the callback; money is
// held in integer cents (exact), with accessors in currency units.
struct LineaGenerada {
    std::int64_t numero = 0;  // 1-based position of the line in the history
    Fecha fecha;
    std::string_view documento;
    int partida = 0;          // line number inside the document, from 1
    std::string_view pedido;  // empty when the document has no order
    std::string_view tipo_documento;
    std::string_view estado_documento;
    std::string_view id_cliente;
    std::string_view nombre_cliente;
    std::string_view vendedor;
    std::string_view canal;
    std::string_view segmento;
    std::string_view zona;
    std::string_view ciudad;
    std::string_view sku;
    std::string_view descripcion;
    std::string_view categoria;
    std::string_view familia;
    std::string_view marca;
    std::string_view unidad;
    std::int64_t cantidad = 0;
    bool tiene_precio = true;  // false on bonus credit lines, whose unit price cell is empty
    std::int64_t precio_unitario_centavos = 0;
    std::int64_t venta_bruta_centavos = 0;
    std::int64_t descuento_centavos = 0;
    std::int64_t venta_neta_centavos = 0;
    std::int64_t impuestos_centavos = 0;
    std::int64_t total_centavos = 0;
    std::int64_t costo_unitario_centavos = 0;

    double precio_unitario() const { return double(precio_unitario_centavos) / 100.0; }
    double venta_bruta() const { return double(venta_bruta_centavos) / 100.0; }
    double descuento() const { return double(descuento_centavos) / 100.0; }
    double venta_neta() const { return double(venta_neta_centavos) / 100.0; }
    double impuestos() const { return double(impuestos_centavos) / 100.0; }
    double total() const { return double(total_centavos) / 100.0; }
    double costo_unitario() const { return double(costo_unitario_centavos) / 100.0; }
};

// Streams every line of the history, in file order, to `recibir`. Holds the
// masters and the plan of documents (a few bytes per document), never the
// lines. Raises ErrorValor for bad options.
void generar(const OpcionesGenerador& opciones, const std::function<void(const LineaGenerada&)>& recibir);

// Writes the history as CSV: UTF-8, "," separator, CRLF line ends, a header
// row with COLUMNAS_HISTORIAL, fields quoted only when they hold a comma, a
// quote or a line break, dates as dd/mm/yyyy, money with two decimals and a
// point. Streamed through a buffer. Raises ErrorSistema when the file cannot
// be written.
void escribir_csv(const OpcionesGenerador& opciones, const std::filesystem::path& ruta);

// Writes the history as xlsx (sheet "Ventas") with libxlsxwriter: texts as
// strings (never formulas), dates as real date cells formatted dd/mm/yyyy,
// numbers as numbers, blank cells where a value is missing. The document
// properties carry a fixed creation date (midnight after `fecha_fin`), so the
// same options give the same bytes. Raises ErrorValor when the history does
// not fit one sheet and ErrorSistema when the file cannot be written.
void escribir_xlsx(const OpcionesGenerador& opciones, const std::filesystem::path& ruta);

}  // namespace tools::generador

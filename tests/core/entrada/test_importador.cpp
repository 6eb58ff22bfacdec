// Line keys, master records and writers, fingerprints and the sales-line
// writer of the import commit.
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <tuple>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/entrada/importador.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/hash.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "soporte/entorno.hpp"

using namespace core::importador;
using core::plataforma::ColumnaCeldas;
using core::plataforma::TablaCeldas;

namespace {

// A table of text columns ("" = missing) plus real columns.
struct Linea {
    // Designated initializers must follow this order, and a field left out keeps its default. A
    // test that names no treatment therefore gets a VENTA line, and every other omitted field
    // becomes a missing cell.
    std::string fecha, tratamiento = "VENTA", id_cliente, razon_social, sku, producto, vendedor;
};

// Text columns that Linea has no field for. tabla() fills them with nulls so that code reading
// them finds the column; a test that needs a value puts its own column in place afterwards.
const std::vector<std::string> TEXTOS = {"documento",    "tipo_documento", "estado_documento", "canal",     "segmento",
                                         "zona",         "estado",         "ciudad",           "marca",     "categoria",
                                         "subcategoria", "familia",        "almacen",          "promocion", "moneda"};
// Numeric columns, all NaN except venta_neta, which is 10.0 on every line so that a load has a net
// sale to add up.
const std::vector<std::string> REALES = {"cantidad",   "venta_bruta",     "venta_neta",     "venta_con_impuestos",
                                         "impuestos",  "precio_unitario", "costo_unitario", "costo_total",
                                         "tipo_cambio"};

// Builds the table column by column. The row count is fixed first, and each column then receives
// exactly one cell per line, in the order of the lines.
TablaCeldas tabla(const std::vector<Linea>& lineas) {
    TablaCeldas t;
    t.fijar_filas(lineas.size());
    // Takes a pointer to member, so one lambda can read any field of Linea.
    auto texto = [&](const char* nombre, auto campo) {
        ColumnaCeldas c(nombre);
        for (const auto& l : lineas) {
            const std::string& v = l.*campo;
            // Both spellings give a null cell, so a Linea can never produce a text cell that is
            // present but empty. The fingerprint test needs such a cell and builds the column
            // itself.
            if (v == "<nulo>" || v.empty()) c.agregar_nulo();
            else c.agregar_texto(v);
        }
        t.agregar_columna(std::move(c));
    };
    texto("fecha", &Linea::fecha);
    texto("tratamiento_movimiento", &Linea::tratamiento);
    texto("id_cliente", &Linea::id_cliente);
    texto("razon_social", &Linea::razon_social);
    texto("sku", &Linea::sku);
    texto("producto", &Linea::producto);
    texto("vendedor", &Linea::vendedor);
    for (const auto& n : TEXTOS) {
        ColumnaCeldas c(n);
        for (std::size_t i = 0; i < lineas.size(); ++i) c.agregar_nulo();
        t.agregar_columna(std::move(c));
    }
    for (const auto& n : REALES) {
        ColumnaCeldas c(n);
        // NaN stands for a number that is missing: valor_sql turns it into SQL NULL, as the last
        // test checks.
        for (std::size_t i = 0; i < lineas.size(); ++i) c.agregar_real(n == "venta_neta" ? 10.0 : std::nan(""));
        t.agregar_columna(std::move(c));
    }
    ColumnaCeldas f("fila_origen");
    // The source row is counted as in the file, where the header is row 1: index 0 gives 2 and
    // index 2 gives 4. The expected rows in the tests below rest on this offset.
    for (std::size_t i = 0; i < lineas.size(); ++i) f.agregar_entero(TablaCeldas::fila_origen(i));
    t.agregar_columna(std::move(f));
    return t;
}

std::vector<std::string> textos(const TablaCeldas& t, const char* columna) {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < t.filas(); ++i) r.emplace_back(t.columna(columna).texto(i));
    return r;
}

// A fresh store with one company; returns its id.
std::int64_t base_con_empresa() {
    // The new folder has to come before the store is created and opened, so that each test starts
    // with empty tables. The connection made here closes on return, and the tests open their own.
    pruebas::nueva_carpeta_aplicacion();
    (void)core::bootstrap_bd::asegurar_base_actual();
    SQLite::Database con = core::database::conectar();
    return obtener_o_crear_empresa(con, "EMPRESA PRUEBA");
}

// Returns only the first row of the query, its columns joined with "|". A query without rows gives
// "<sin fila>", which cannot be mistaken for a row of nulls.
std::string fila(SQLite::Database& con, const std::string& sql) {
    SQLite::Statement q(con, sql);
    if (!q.executeStep()) return "<sin fila>";
    std::string s;
    for (int i = 0; i < q.getColumnCount(); ++i) {
        if (i) s += "|";
        // NULL is tested first because getString() gives an empty string for it, and the tests
        // must tell a NULL from a stored empty text.
        s += q.getColumn(i).isNull() ? "<null>" : q.getColumn(i).getString();
    }
    return s;
}

}  // namespace

// The lines cover each way to a key: a trimmed identifier, a name behind a prefix when there is no
// identifier, and the bare prefix when both are missing.
TEST(ImportadorClaves, IdentificadorRecortadoONombreConPrefijo) {
    // The no-break sequence before A1 checks that trimming goes beyond the plain space.
    const TablaCeldas t = tabla({{.id_cliente = " C-01 ", .razon_social = "X", .sku = "\u00a0A1 ", .producto = "P"},
                                 {.id_cliente = "C-01", .razon_social = "Y", .sku = "A1"},
                                 {.id_cliente = "c-01", .razon_social = "Z", .producto = " Tornillo  fino "},
                                 {.razon_social = "ACME"},
                                 {.razon_social = " Acme"},
                                 {.id_cliente = "ACME"},
                                 {.id_cliente = "   "}});
    const TablaCeldas k = crear_claves(t);
    EXPECT_FALSE(t.tiene("clave_cliente"));  // the input is not changed
    // Case is kept, so "C-01" and "c-01" are two clients. The prefix keeps a client named ACME
    // apart from one whose identifier is ACME, and an identifier of blanks alone counts as
    // missing.
    EXPECT_EQ(textos(k, "clave_cliente"),
              (std::vector<std::string>{"C-01", "C-01", "c-01", "NOMBRE|ACME", "NOMBRE|Acme", "ACME", "NOMBRE|"}));
    // An identifier wins over the name: the first line has both and gets "A1". Trimming touches
    // only the ends, so the two spaces inside "Tornillo  fino" stay.
    EXPECT_EQ(textos(k, "clave_producto"), (std::vector<std::string>{"A1", "A1", "PRODUCTO|Tornillo  fino", "PRODUCTO|",
                                                                     "PRODUCTO|", "PRODUCTO|", "PRODUCTO|"}));
}

TEST(ImportadorMaestros, RegistrosDeLaUltimaLineaYFechasDeVentas) {
    // The newest line of C-01 comes first in the table, so a result taken from the last position
    // instead of the latest date would give "ACME SA" and fail.
    const TablaCeldas t = crear_claves(tabla({
        {.fecha = "2024-02-01",
         .id_cliente = "C-01",
         .razon_social = "ACME S.A. DE C.V.",
         .sku = "A1",
         .producto = "",
         .vendedor = ""},
        {.fecha = "2024-01-05",
         .id_cliente = "C-01",
         .razon_social = "ACME SA",
         .sku = "A1",
         .producto = "Tornillo",
         .vendedor = "Ana"},
        {.fecha = "2024-03-01",
         .tratamiento = "AJUSTE",
         .id_cliente = "C-02",
         .razon_social = "Beta",
         .sku = "B1",
         .producto = "Clavo"},
        {.fecha = "", .razon_social = "", .sku = "B1", .producto = "Clavo grande"},
        {.fecha = "2024-01-01", .razon_social = "", .sku = "B1", .producto = "Clavo chico"},
    }));
    const auto clientes = construir_clientes(t);
    ASSERT_EQ(clientes.size(), 3u);
    // ascending key order
    EXPECT_EQ(clientes[0].clave_cliente, "C-01");
    EXPECT_EQ(clientes[1].clave_cliente, "C-02");
    // The last two lines have neither identifier nor name, so they share the bare prefix and
    // become one client.
    EXPECT_EQ(clientes[2].clave_cliente, "NOMBRE|");
    // the latest line gives every descriptive value, an empty seller included
    EXPECT_EQ(clientes[0].razon_social, "ACME S.A. DE C.V.");
    // The older line has the seller Ana. Values are not gathered from several lines: the latest
    // line decides, even when it has nothing to give.
    EXPECT_FALSE(clientes[0].vendedor.has_value());
    // The dates do look at all the sale lines of the client: the earliest is 2024-01-05 and the
    // latest 2024-02-01, whichever line gave the name.
    EXPECT_EQ(clientes[0].fecha_primera_compra, "2024-01-05");
    EXPECT_EQ(clientes[0].fecha_ultima_compra, "2024-02-01");
    // only AJUSTE lines: no purchase dates
    EXPECT_FALSE(clientes[1].fecha_primera_compra.has_value());
    EXPECT_FALSE(clientes[1].fecha_ultima_compra.has_value());
    // neither id nor name
    EXPECT_EQ(clientes[2].razon_social, "CLIENTE SIN NOMBRE NOMBRE|");
    EXPECT_FALSE(clientes[2].id_cliente_origen.has_value());

    const auto productos = construir_productos(t);
    ASSERT_EQ(productos.size(), 2u);
    // "Tornillo" from the older line is not used. The name is built from A1, so a product always
    // has some text to show.
    EXPECT_EQ(productos[0].producto, "PRODUCTO A1");  // its latest line has no name
    // an undated line counts as the latest
    EXPECT_EQ(productos[1].producto, "Clavo grande");
    // B1 has three lines: the AJUSTE of 2024-03-01 does not count as a sale and the undated one
    // has no date to give, so 2024-01-01 is both first and last.
    EXPECT_EQ(productos[1].fecha_primera_venta, "2024-01-01");
    EXPECT_EQ(productos[1].fecha_ultima_venta, "2024-01-01");
}

// Each call to guardar_clientes returns a map from key to stored row id. Comparing the maps of
// successive calls shows whether a record reached an existing row or made a new one.
TEST(ImportadorMaestros, GuardarActualizaPorIdentificadorOPorNombre) {
    const std::int64_t empresa = base_con_empresa();
    SQLite::Database con = core::database::conectar();
    RegistroCliente c1{.clave_cliente = "C-01",
                       .id_cliente_origen = "C-01",
                       .razon_social = "ACME SA",
                       .vendedor = "Ana",
                       .fecha_primera_compra = "2024-03-01",
                       .fecha_ultima_compra = "2024-05-31"};
    // With no identifier of origin, the stored name is the only way back to this row in a later
    // call.
    RegistroCliente sin_id{.clave_cliente = "NOMBRE|", .razon_social = "CLIENTE SIN NOMBRE NOMBRE|"};
    const Mapa m1 = guardar_clientes(con, empresa, {c1, sin_id});
    ASSERT_EQ(m1.size(), 2u);

    // a later file: new name and no seller, earlier first purchase
    RegistroCliente c1b{.clave_cliente = "C-01",
                        .id_cliente_origen = "C-01",
                        .razon_social = "ACME S.A. DE C.V.",
                        .fecha_primera_compra = "2024-02-10",
                        .fecha_ultima_compra = "2024-04-30"};
    // a name key that reaches the stored row by its (new) name
    RegistroCliente por_nombre{.clave_cliente = "NOMBRE|ACME S.A. DE C.V.", .razon_social = "ACME S.A. DE C.V."};
    // Three keys lead to two rows here. por_nombre can match only once c1b has renamed the row,
    // because the first call stored it as "ACME SA".
    const Mapa m2 = guardar_clientes(con, empresa, {c1b, sin_id, por_nombre});
    EXPECT_EQ(m2.at("C-01"), m1.at("C-01"));
    EXPECT_EQ(m2.at("NOMBRE|"), m1.at("NOMBRE|"));  // found again by its name
    EXPECT_EQ(m2.at("NOMBRE|ACME S.A. DE C.V."), m1.at("C-01"));
    // Descriptive values are replaced, so Ana gives way to NULL, while dates only widen: the first
    // becomes the earlier 2024-02-10 and the last stays 2024-05-31, because 2024-04-30 is older.
    EXPECT_EQ(fila(con,
                   "SELECT razon_social, vendedor, fecha_primera_compra, fecha_ultima_compra, activo FROM clientes "
                   "WHERE id_cliente_origen='C-01'"),
              "ACME S.A. DE C.V.|<null>|2024-02-10|2024-05-31|1");
    // Five records over two calls left two rows, so none of the matches above added a client.
    EXPECT_EQ(fila(con, "SELECT COUNT(*) FROM clientes"), "2");

    // a client stored without id and later sent with one is a new row
    RegistroCliente con_id{
        .clave_cliente = "X-9", .id_cliente_origen = "X-9", .razon_social = "CLIENTE SIN NOMBRE NOMBRE|"};
    const Mapa m3 = guardar_clientes(con, empresa, {con_id});
    // The names are equal, but a record that brings an identifier is not joined to a row by name
    // alone; otherwise two different clients could become one.
    EXPECT_NE(m3.at("X-9"), m1.at("NOMBRE|"));
    // a stored client with only AJUSTE lines keeps its dates
    (void)guardar_clientes(
        con, empresa,
        {RegistroCliente{.clave_cliente = "C-01", .id_cliente_origen = "C-01", .razon_social = "ACME S.A. DE C.V."}});
    EXPECT_EQ(
        fila(con, "SELECT fecha_primera_compra, fecha_ultima_compra FROM clientes WHERE id_cliente_origen='C-01'"),
        "2024-02-10|2024-05-31");

    RegistroProducto p{.clave_producto = "A1", .sku_origen = "A1", .producto = "PRODUCTO A1", .marca = "M"};
    // Products follow the same pattern as clients. This record has no sale dates, so the column
    // stays NULL.
    const Mapa mp = guardar_productos(con, empresa, {p});
    EXPECT_EQ(fila(con, "SELECT sku_origen, producto, marca, fecha_primera_venta FROM productos"),
              "A1|PRODUCTO A1|M|<null>");
    EXPECT_EQ(mp.size(), 1u);
    // Nothing to save is a valid call and gives an empty map.
    EXPECT_TRUE(guardar_productos(con, empresa, {}).empty());
}

TEST(ImportadorHuellas, TextoDeLaHuellaYOcurrencias) {
    TablaCeldas t = tabla({{.fecha = "2024-01-15",
                            .id_cliente = "C001",
                            .razon_social = "ACME SA",
                            .sku = "SKU1",
                            .producto = "TORNILLO"},
                           {.fecha = "2024-01-15",
                            .id_cliente = "C001",
                            .razon_social = "ACME SA",
                            .sku = "SKU1",
                            .producto = "TORNILLO"},
                           {.fecha = "2024-01-16"}});
    // the example line of the fingerprint rule
    auto reemplazar = [&](const char* nombre, auto llenar) {
        // Adding a column under a name the table already has replaces it, so the null and NaN
        // columns from tabla() give way to these. Each new column must again have one cell per
        // row.
        ColumnaCeldas c(nombre);
        for (std::size_t i = 0; i < t.filas(); ++i) llenar(c, i);
        t.agregar_columna(std::move(c));
    };
    reemplazar("documento",
               [](ColumnaCeldas& c, std::size_t i) { i < 2 ? c.agregar_texto("F-001") : c.agregar_nulo(); });
    reemplazar("tipo_documento", [](ColumnaCeldas& c, std::size_t) { c.agregar_texto("FACTURA"); });
    reemplazar("estado_documento", [](ColumnaCeldas& c, std::size_t) { c.agregar_texto("VIGENTE"); });
    reemplazar("cantidad", [](ColumnaCeldas& c, std::size_t) { c.agregar_real(10); });
    // The third line gets values that test how numbers are written: a very small one, a very large
    // one and, in the unit price, a negative zero.
    reemplazar("venta_neta", [](ColumnaCeldas& c, std::size_t i) { c.agregar_real(i < 2 ? 100 : 1e-05); });
    reemplazar("venta_con_impuestos", [](ColumnaCeldas& c, std::size_t i) { c.agregar_real(i < 2 ? 116 : 1e16); });
    reemplazar("precio_unitario", [](ColumnaCeldas& c, std::size_t i) { c.agregar_real(i < 2 ? 10 : -0.0); });
    // Only the second line has a warehouse that is present but empty; the others have a null.
    reemplazar("almacen", [](ColumnaCeldas& c, std::size_t i) { i == 1 ? c.agregar_texto("") : c.agregar_nulo(); });

    // Whole numbers keep a ".0", so 10 is written "10.0". The hash is taken from this text, so any
    // change in the format would make lines already stored look new.
    const std::string esperado = "2024-01-15|F-001|FACTURA|VIGENTE|C001|ACME SA|SKU1|TORNILLO|10.0|100.0|116.0|10.0||";
    EXPECT_EQ(texto_huella(t, 0), esperado);
    EXPECT_EQ(texto_huella(t, 1), esperado);  // an empty warehouse is the same as none
    // A missing value leaves its place empty but keeps its separator. The four absent client and
    // product fields give five bars in a row, so a value can never slide into the place of
    // another. Negative zero keeps its sign.
    EXPECT_EQ(texto_huella(t, 2), "2024-01-16||FACTURA|VIGENTE|||||10.0|1e-05|1e+16|-0.0||");

    const TablaCeldas h = crear_huellas(t);
    EXPECT_FALSE(t.tiene("huella_registro"));
    EXPECT_EQ(h.columna("huella_registro").texto(0), core::plataforma::sha256_hex(esperado));
    EXPECT_EQ(h.columna("huella_registro").texto(1), h.columna("huella_registro").texto(0));
    // Occurrences are numbered from 1 within each fingerprint: the two equal lines get 1 and 2,
    // and the third, with another fingerprint, starts at 1 again.
    EXPECT_EQ(h.columna("ocurrencia_huella").entero(0), 1);
    EXPECT_EQ(h.columna("ocurrencia_huella").entero(1), 2);
    EXPECT_EQ(h.columna("ocurrencia_huella").entero(2), 1);
}

TEST(ImportadorVentas, InsertaOmiteRepetidasYCuentaAparteLasSinFecha) {
    const std::int64_t empresa = base_con_empresa();
    SQLite::Database con = core::database::conectar();
    // The first two lines are equal on purpose and the third has no date. The keys and
    // fingerprints must be in the table before the masters are built and the sales are saved.
    const TablaCeldas t = crear_huellas(crear_claves(tabla({{.fecha = "2024-01-01", .id_cliente = "C1", .sku = "A1"},
                                                            {.fecha = "2024-01-01", .id_cliente = "C1", .sku = "A1"},
                                                            {.fecha = "", .id_cliente = "C1", .sku = "A1"}})));
    // The maps come from the same table, so every line finds its client and product.
    const Mapa clientes = guardar_clientes(con, empresa, construir_clientes(t));
    const Mapa productos = guardar_productos(con, empresa, construir_productos(t));
    // Each call inserts a load of its own, so the second save below tests repetition across loads
    // and not within one.
    auto carga = [&] {
        return core::importador::detalle::insertar_carga(con, empresa, "x.csv", "h", std::nullopt, std::nullopt, 3, 0,
                                                         "INICIAL");
    };
    const ResultadoVentas r1 = guardar_ventas(con, empresa, carga(), t, clientes, productos);
    // Both equal lines are stored, because the occurrence tells them apart. A file that really
    // sells the same thing twice loses nothing.
    EXPECT_EQ(r1.filas_insertadas, 2);
    EXPECT_EQ(r1.filas_duplicadas, 0);
    EXPECT_EQ(r1.filas_sin_fecha, 1);
    EXPECT_EQ(r1.filas_preparadas, 3);
    EXPECT_EQ(fila(con, "SELECT group_concat(ocurrencia_huella) FROM ventas"), "1,2");
    EXPECT_EQ(fila(con, "SELECT group_concat(fila_origen) FROM ventas"), "2,3");

    // The same table under a new load: both dated lines are found by fingerprint and occurrence
    // and skipped. The undated one is counted apart again and not as a duplicate.
    const ResultadoVentas r2 = guardar_ventas(con, empresa, carga(), t, clientes, productos);
    EXPECT_EQ(r2.filas_insertadas, 0);
    EXPECT_EQ(r2.filas_duplicadas, 2);
    EXPECT_EQ(r2.filas_sin_fecha, 1);

    // a key without master stops before anything is inserted
    try {
        (void)guardar_ventas(con, empresa, carga(), t, clientes, Mapa{});
        FAIL() << "sin excepción";
    } catch (const core::plataforma::ErrorValor& e) {
        EXPECT_STREQ(e.what(),
                     "Se encontró una línea importable sin relación válida de cliente o producto. Fila origen: 2, "
                     "Cliente: C1, Producto: A1");
    }
    EXPECT_EQ(fila(con, "SELECT COUNT(*) FROM ventas"), "2");
    // A table without rows or columns must give zeros and not fail on a column it does not have.
    const ResultadoVentas vacio = guardar_ventas(con, empresa, carga(), TablaCeldas{}, clientes, productos);
    EXPECT_EQ(vacio.filas_preparadas + vacio.filas_insertadas + vacio.filas_duplicadas, 0);
}

// A load's lines counted from the largest sale id before its insert are the
// same lines, sums and dates as counted over the whole table.
TEST(ImportadorVentas, ValidacionDesdeLaUltimaVentaPreviaCuentaLoMismo) {
    const std::int64_t empresa = base_con_empresa();
    SQLite::Database con = core::database::conectar();
    const TablaCeldas enero =
        crear_huellas(crear_claves(tabla({{.fecha = "2024-01-01", .id_cliente = "C1", .sku = "A1"},
                                          {.fecha = "2024-01-09", .id_cliente = "C2", .sku = "A2"}})));
    const TablaCeldas febrero =
        crear_huellas(crear_claves(tabla({{.fecha = "2024-02-03", .id_cliente = "C1", .sku = "A2"},
                                          {.fecha = "2024-01-09", .id_cliente = "C2", .sku = "A2"}})));
    // January's masters are enough for both loads, since February uses only C1, C2 and A2. A new
    // key there would make guardar_ventas throw.
    const Mapa clientes = guardar_clientes(con, empresa, construir_clientes(enero));
    const Mapa productos = guardar_productos(con, empresa, construir_productos(enero));
    auto cargar = [&](const TablaCeldas& t, const char* hash) {
        // Has to be read before the insert; afterwards the largest id would already belong to this
        // load and its own lines would fall outside the count.
        const std::int64_t previa = ultima_venta_id(con);
        const auto id = core::importador::detalle::insertar_carga(con, empresa, "x.csv", hash, std::nullopt,
                                                                  std::nullopt, 2, 0, "INCREMENTAL");
        (void)guardar_ventas(con, empresa, id, t, clientes, productos);
        return std::pair{id, previa};
    };
    // An empty table gives 0, which works as a lower bound for the first load.
    EXPECT_EQ(ultima_venta_id(con), 0);
    const auto [id_enero, previa_enero] = cargar(enero, "e");
    const auto [id_febrero, previa_febrero] = cargar(febrero, "f");  // its second line is January's again
    // Only one of February's two lines is stored, so the largest id moved by one.
    EXPECT_EQ(previa_febrero, ultima_venta_id(con) - 1);
    // January is checked with February's line already stored. Its lower bound of 0 lets in all
    // three rows, so the expected 2 also shows that the load id still filters.
    for (const auto& [id, previa, lineas] : {std::tuple{id_enero, previa_enero, 2}, {id_febrero, previa_febrero, 1}}) {
        const FilaValidacion toda = validar_carga(con, empresa, id);
        const FilaValidacion acotada = validar_carga(con, empresa, id, previa);
        EXPECT_EQ(acotada.lineas, lineas);
        // Tying the fields compares them all at once, the optional ones included: empty equals
        // only empty.
        EXPECT_EQ(std::tie(acotada.lineas, acotada.clientes, acotada.productos, acotada.fecha_minima,
                           acotada.fecha_maxima, acotada.venta_neta, acotada.lineas_venta, acotada.lineas_ajuste),
                  std::tie(toda.lineas, toda.clientes, toda.productos, toda.fecha_minima, toda.fecha_maxima,
                           toda.venta_neta, toda.lineas_venta, toda.lineas_ajuste));
    }
}

namespace {

// Gives the name and SQL of every index on ventas as one text, so two states compare with a single
// test. Indices that SQLite makes for a constraint have no SQL and are left out, and the inner
// ORDER BY keeps the text stable.
std::string indices_ventas(SQLite::Database& con) {
    return fila(con,
                "SELECT group_concat(name || ':' || sql, ';') FROM (SELECT name, sql FROM sqlite_master "
                "WHERE type = 'index' AND tbl_name = 'ventas' AND sql IS NOT NULL ORDER BY name)");
}

}  // namespace

TEST(ImportadorVentas, UnaTablaVaciaRecibeLasFilasAntesQueSusIndicesDentroDeLaTransaccion) {
    const std::int64_t empresa = base_con_empresa();
    // One line past the constant, so the load is big enough for the indices to be put off until
    // the rows are in.
    const std::size_t n = core::importador::detalle::FILAS_INDICES_DIFERIDOS + 1;
    std::vector<Linea> lineas(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Days run from 01 to 28: a remainder of 8 gives "09" and 9 gives "10". The name differs
        // on every line because day, client and product alone repeat every 1400 lines, and equal
        // fingerprints would then collide.
        lineas[i] = {.fecha = "2024-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1),
                     .id_cliente = "C" + std::to_string(i % 40),
                     .razon_social = "R" + std::to_string(i),
                     .sku = "A" + std::to_string(i % 25)};
    }
    lineas[1].fecha = lineas[0].fecha;
    TablaCeldas t = crear_huellas(crear_claves(tabla(lineas)));
    // Two lines of one day with the same fingerprint and occurrence: the
    // line's key still turns the second away while the other indices are down.
    {
        ColumnaCeldas huella("huella_registro"), ocurrencia("ocurrencia_huella");
        for (std::size_t i = 0; i < n; ++i) {
            huella.agregar_texto(i == 1 ? t.columna("huella_registro").texto(0)
                                        : t.columna("huella_registro").texto(i));
            ocurrencia.agregar_entero(1);
        }
        t.agregar_columna(std::move(huella));
        t.agregar_columna(std::move(ocurrencia));
    }
    SQLite::Database con = core::database::conectar();
    const std::string antes = indices_ventas(con);
    // Makes sure the snapshot lists real indices, or the comparisons below could pass with two
    // empty results.
    ASSERT_NE(antes.find("idx_ventas_documento"), std::string::npos);
    const Mapa clientes = guardar_clientes(con, empresa, construir_clientes(t));
    const Mapa productos = guardar_productos(con, empresa, construir_productos(t));
    auto guardar = [&] {
        const auto carga = core::importador::detalle::insertar_carga(con, empresa, "x.csv", "h", std::nullopt,
                                                                     std::nullopt, 3, 0, "INICIAL");
        return guardar_ventas(con, empresa, carga, t, clientes, productos);
    };
    {
        // Undone: the indices are back as they were and nothing stays.
        core::sqlite_context::Transaccion tx(con, core::sqlite_context::Transaccion::Modo::inmediata);
        // All lines but the colliding one. The transaction is not confirmed, so it rolls back at
        // the end of this block, which must close before the next one begins because SQLite does
        // not nest them.
        EXPECT_EQ(guardar().filas_insertadas, static_cast<std::int64_t>(n) - 1);
    }
    // SQLite undoes changes to the schema along with the rows, so indices dropped inside the
    // transaction return with the rollback.
    EXPECT_EQ(indices_ventas(con), antes);
    EXPECT_EQ(fila(con, "SELECT COUNT(*) FROM ventas"), "0");

    core::sqlite_context::Transaccion tx(con, core::sqlite_context::Transaccion::Modo::inmediata);
    const ResultadoVentas r = guardar();
    tx.confirmar();
    EXPECT_EQ(r.filas_insertadas, static_cast<std::int64_t>(n) - 1);
    EXPECT_EQ(r.filas_duplicadas, 1);
    EXPECT_EQ(indices_ventas(con), antes);
    // This check also compares the indices with the table's rows, so an index rebuilt with missing
    // entries would show up.
    EXPECT_EQ(fila(con, "PRAGMA integrity_check"), "ok");
    // Source row 3 is the line turned away. The others keep the order of the file, hence 2, 4, 5.
    EXPECT_EQ(fila(con,
                   "SELECT group_concat(fila_origen) FROM (SELECT fila_origen FROM ventas ORDER BY venta_id "
                   "LIMIT 3)"),
              "2,4,5");
    // With the statistics stored, the engines' read scans the table instead
    // of walking an index that every line of the company matches.
    SQLite::Statement plan(con, "EXPLAIN QUERY PLAN SELECT v.venta_id FROM ventas_motor v WHERE v.empresa_id = 1");
    // Column 3 of the plan is the text that names the index a step uses, so none of the three
    // names may appear in it.
    std::string planes;
    while (plan.executeStep()) planes += plan.getColumn(3).getString() + ";";
    EXPECT_EQ(planes.find("idx_ventas_documento"), std::string::npos) << planes;
    EXPECT_EQ(planes.find("idx_ventas_empresa_fecha"), std::string::npos) << planes;
    EXPECT_EQ(planes.find("idx_ventas_linea"), std::string::npos) << planes;
}

TEST(ImportadorRegistros, SeleccionarImportablesConsumiendoLaTablaDaLasMismasFilas) {
    // Runs once with a line to drop and once with nothing to drop, since handing over the whole
    // table may take another path than picking rows from it.
    for (const bool con_excluidas : {true, false}) {
        TablaCeldas t = tabla({{.fecha = "2024-01-01", .id_cliente = "C1", .sku = "A1"},
                               {.fecha = "2024-01-02",
                                .tratamiento = con_excluidas ? "EXCLUIR" : "AJUSTE",
                                .id_cliente = "C2",
                                .sku = "A2"},
                               {.fecha = "", .tratamiento = "AJUSTE", .id_cliente = "C3", .razon_social = "X"}});
        t.atributos["calidad_datos_v3"] = {{"a", 1}};
        // Must come before the move below, which gives the table away; t is not used after that.
        const TablaCeldas leida = core::importador::detalle::seleccionar_importables(t);
        const TablaCeldas consumida = core::importador::detalle::seleccionar_importables(std::move(t));
        ASSERT_EQ(consumida.nombres(), leida.nombres());
        // Only EXCLUIR takes a line out. AJUSTE stays, and so does the third line although it has
        // no date. The sizes are asserted because the loops below index both tables by those of
        // leida.
        ASSERT_EQ(consumida.filas(), con_excluidas ? 2u : 3u);
        for (std::size_t j = 0; j < leida.num_columnas(); ++j) {
            for (std::size_t i = 0; i < leida.filas(); ++i) {
                // Compared as text because the numeric columns are full of NaN, which is not equal
                // to itself.
                EXPECT_EQ(core::plataforma::texto_de(consumida.columna(j).celda(i)),
                          core::plataforma::texto_de(leida.columna(j).celda(i)))
                    << leida.columna(j).nombre();
            }
        }
        EXPECT_EQ(textos(consumida, "id_cliente").back(), "C3");
        // A kept line holds on to its row in the file: with the second line gone, position 1 is
        // the third line, row 4.
        EXPECT_EQ(core::plataforma::texto_de(consumida.columna("fila_origen").celda(1)), con_excluidas ? "4" : "3");
        EXPECT_EQ(consumida.atributos, leida.atributos);
    }
}

TEST(ImportadorRegistros, EmpresaUnicaTipoDeCargaYValidacionVacia) {
    const std::int64_t empresa = base_con_empresa();
    SQLite::Database con = core::database::conectar();
    // With one company stored, that one is returned whatever name is asked for, and its stored
    // name is not changed.
    EXPECT_EQ(obtener_o_crear_empresa(con, "OTRO NOMBRE"), empresa);
    EXPECT_EQ(fila(con, "SELECT nombre, moneda FROM empresas"), "EMPRESA PRUEBA|MXN");
    EXPECT_EQ(obtener_tipo_carga(con, empresa), "INICIAL");
    const auto id = core::importador::detalle::insertar_carga(con, empresa, "a.csv", "abc", "2024-01-01", "2024-01-31",
                                                              5, 1, "INICIAL");
    // a load that is not completed is neither a duplicate nor counted
    EXPECT_FALSE(buscar_archivo_duplicado(con, empresa, "abc").has_value());
    EXPECT_EQ(obtener_tipo_carga(con, empresa), "INICIAL");
    // Only from here does the load count: its hash is found as a duplicate and the next load is
    // INCREMENTAL.
    core::importador::detalle::completar_carga(con, empresa, id, 0, 0);
    ASSERT_TRUE(buscar_archivo_duplicado(con, empresa, "abc").has_value());
    EXPECT_EQ(buscar_archivo_duplicado(con, empresa, "abc")->nombre_archivo, "a.csv");
    EXPECT_EQ(obtener_tipo_carga(con, empresa), "INCREMENTAL");
    const FilaValidacion v = validar_carga(con, empresa, id);
    EXPECT_EQ(v.lineas + v.clientes + v.productos, 0);
    // Over no rows the counts are 0 but the sums, minimum and maximum are NULL in SQL, so these
    // fields must be empty and not zero.
    EXPECT_FALSE(v.fecha_minima || v.fecha_maxima || v.venta_neta || v.venta_con_impuestos || v.lineas_venta ||
                 v.lineas_ajuste);

    // Inserted by hand, because obtener_o_crear_empresa returns the existing company and would not
    // add a second. With two stored it throws, even for a name that exists.
    con.exec("INSERT INTO empresas (nombre) VALUES ('SEGUNDA')");
    try {
        (void)obtener_o_crear_empresa(con, "EMPRESA PRUEBA");
        FAIL() << "sin excepción";
    } catch (const core::plataforma::ErrorValor& e) {
        EXPECT_STREQ(e.what(), "DORVA utiliza una sola empresa. La base requiere revisión antes de importar.");
    }
}

TEST(ImportadorRegistros, ValorSql) {
    using core::plataforma::Celda;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(valor_sql(Celda::de_real(std::nan("")))));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(valor_sql(Celda::nula())));
    // Empty text is kept as a value and does not become NULL, unlike a null cell or a NaN.
    EXPECT_EQ(std::get<std::string>(valor_sql(Celda::de_texto(""))), "");
    EXPECT_EQ(std::get<std::int64_t>(valor_sql(Celda::de_entero(7))), 7);
    EXPECT_EQ(std::get<double>(valor_sql(Celda::de_real(2.5))), 2.5);
    // A boolean is bound as the integer 1.
    EXPECT_EQ(std::get<std::int64_t>(valor_sql(Celda::de_booleano(true))), 1);
}

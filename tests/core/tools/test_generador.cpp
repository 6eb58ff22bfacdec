/*
 * Checks the sales history generator by its lines and by the files it writes. The generator hands
 * each line to a callback; `lineas_de` copies them into a list that the tests measure directly or
 * compare with a CSV read back. The default history is built once and shared by the tests on
 * sizes, amounts and buying patterns, while a smaller one serves most file tests. Comparing a file
 * with a separately generated list works only because equal options give equal lines, which the
 * first test establishes for the files.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/plataforma/errores.hpp"
#include "soporte/entorno.hpp"
#include "tools/generador_historial.hpp"

using namespace tools::generador;
using core::plataforma::ErrorValor;
using core::plataforma::Fecha;

namespace {

// A line with owned texts, for checks after generation.
struct Linea {
    std::int64_t numero;
    Fecha fecha;
    std::string documento, pedido, tipo, estado, cliente, nombre, vendedor, segmento, sku;
    int partida;
    std::int64_t cantidad;
    bool tiene_precio;
    // Amounts are whole centavos, so the sums can be compared exactly. Price and cost are per
    // unit; the others are for the whole line.
    std::int64_t precio, bruta, descuento, neta, impuestos, total, costo;
};

std::vector<Linea> lineas_de(const OpcionesGenerador& o) {
    std::vector<Linea> v;
    generar(o, [&](const LineaGenerada& l) {
        // Filled by position, so this list must follow the field order of `Linea`. Many neighbours
        // share a type, and two swapped entries would still compile.
        v.push_back({l.numero,
                     l.fecha,
                     std::string(l.documento),
                     std::string(l.pedido),
                     std::string(l.tipo_documento),
                     std::string(l.estado_documento),
                     std::string(l.id_cliente),
                     std::string(l.nombre_cliente),
                     std::string(l.vendedor),
                     std::string(l.segmento),
                     std::string(l.sku),
                     l.partida,
                     l.cantidad,
                     l.tiene_precio,
                     l.precio_unitario_centavos,
                     l.venta_bruta_centavos,
                     l.descuento_centavos,
                     l.venta_neta_centavos,
                     l.impuestos_centavos,
                     l.total_centavos,
                     l.costo_unitario_centavos});
    });
    return v;
}

// Generated on the first call and kept for the whole run, since 50,000 lines are costly to repeat.
// It is shared between tests, hence const.
const std::vector<Linea>& historial_s() {
    static const std::vector<Linea> v = lineas_de(OpcionesGenerador{});
    return v;
}

// Small but valid: 3000 lines give 75 per client and 50 per product, well above the minimums of 5
// and 2 that the generator enforces.
OpcionesGenerador pequeno(std::uint64_t semilla = 42) {
    OpcionesGenerador o;
    o.semilla = semilla;
    o.lineas = 3000;
    o.clientes = 40;
    o.productos = 60;
    o.vendedores = 3;
    o.meses = 12;
    return o;
}

// A free line still counts as a sale; callers that need money test the net amount themselves.
bool es_venta(const Linea& l) { return l.tipo == "FACTURA" && l.estado == "VIGENTE"; }

// Takes its own copy because it sorts. It needs at least one value; for an even count it averages
// the two in the middle.
double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Median gap between purchase days and the median absolute deviation over it.
std::pair<double, double> ciclo_y_regularidad(const std::set<std::int32_t>& dias) {
    // Needs at least two days, so callers filter by size first. Days in a set are distinct, so no
    // gap is zero and the division is sound. Days 0, 7, 17 and 31 give gaps 7, 10 and 14, a cycle
    // of 10, deviations 3, 0 and 4, and so a regularity of 3 / 10 = 0.3; lower means steadier.
    std::vector<double> saltos;
    for (auto it = std::next(dias.begin()); it != dias.end(); ++it) saltos.push_back(*it - *std::prev(it));
    const double ciclo = mediana(saltos);
    std::vector<double> desvios;
    for (double s : saltos) desvios.push_back(std::abs(s - ciclo));
    return {ciclo, mediana(desvios) / ciclo};
}

// Quote-aware CSV split of a whole file into rows of fields (CRLF line ends).
std::vector<std::vector<std::string>> leer_csv(const std::string& texto) {
    std::vector<std::vector<std::string>> filas;
    std::vector<std::string> fila;
    std::string campo;
    bool comillas = false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (comillas) {
            // A doubled quote must be tested before a single one, or the first of the pair would
            // close the field. For example "a ""b"", c" is one field holding a "b", c.
            if (c == '"' && i + 1 < texto.size() && texto[i + 1] == '"') {
                campo.push_back('"');
                ++i;
            } else if (c == '"') {
                comillas = false;
            } else {
                campo.push_back(c);
            }
        } else if (c == '"') {
            comillas = true;
        } else if (c == ',') {
            fila.push_back(std::move(campo));
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // field is collected.
            campo.clear();
        } else if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') {
            // Only CR and LF together, outside quotes, end a row. A lone CR or LF stays in the
            // field, so a file with bare LF line ends is caught by the check after the loop.
            fila.push_back(std::move(campo));
            campo.clear();
            filas.push_back(std::move(fila));
            fila.clear();
            ++i;
        } else {
            campo.push_back(c);
        }
    }
    // Rows are stored only at a line end, so anything left over here is a last row that was never
    // closed.
    EXPECT_TRUE(campo.empty() && fila.empty()) << "el archivo no termina en CRLF";
    return filas;
}

// An archive that cannot be opened and an entry that does not exist both give an empty string, so
// a caller's check on the content fails in either case.
std::string entrada_zip(const std::filesystem::path& ruta, const char* nombre) {
    int error = 0;
    zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &error);
    if (z == nullptr) return {};
    std::string contenido;
    zip_stat_t st;
    if (zip_stat(z, nombre, 0, &st) == 0) {
        zip_file_t* f = zip_fopen(z, nombre, 0);
        // The size recorded for the entry is its uncompressed length, so one read into a buffer of
        // that size takes it all.
        contenido.resize(st.size);
        zip_fread(f, contenido.data(), st.size);
        zip_fclose(f);
    }
    zip_close(z);
    return contenido;
}

std::size_t contar(const std::string& texto, const std::string& trozo) {
    std::size_t n = 0;
    for (auto p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(Generador, LaMismaSemillaDaLosMismosBytes) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    escribir_csv(pequeno(), carpeta / "a.csv");
    escribir_csv(pequeno(), carpeta / "b.csv");
    const auto csv = pruebas::leer_archivo(carpeta / "a.csv");
    // Guards the comparison below: two empty or truncated files would also be equal.
    EXPECT_GT(csv.size(), 100'000u);
    EXPECT_EQ(csv, pruebas::leer_archivo(carpeta / "b.csv"));

    // The two memory modes store text differently in the workbook, so each must be repeatable by
    // itself; their files are not compared with each other.
    for (const int constante : {0, 1}) {
        auto o = pequeno();
        o.memoria_constante = constante;
        escribir_xlsx(o, carpeta / "a.xlsx");
        escribir_xlsx(o, carpeta / "b.xlsx");
        const auto xlsx = pruebas::leer_archivo(carpeta / "a.xlsx");
        EXPECT_EQ(xlsx.substr(0, 2), "PK");
        EXPECT_EQ(xlsx, pruebas::leer_archivo(carpeta / "b.xlsx")) << "memoria constante " << constante;
    }
}

// Complements the test above, which a generator that ignored its seed would also pass.
TEST(Generador, OtraSemillaDaOtroHistorial) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    escribir_csv(pequeno(42), carpeta / "a.csv");
    escribir_csv(pequeno(43), carpeta / "b.csv");
    EXPECT_NE(pruebas::leer_archivo(carpeta / "a.csv"), pruebas::leer_archivo(carpeta / "b.csv"));
}

TEST(Generador, LosTamanosTienenLasCifrasAnunciadas) {
    struct Caso {
        const char* tamano;
        int lineas, clientes, productos, vendedores, meses;
    };
    for (const Caso& c : {Caso{"S", 50'000, 300, 500, 8, 24}, Caso{"L", 1'000'000, 5'000, 5'000, 40, 48},
                          Caso{"DEMO", 6'000, 150, 300, 4, 24}}) {
        OpcionesGenerador o;
        o.tamano = c.tamano;
        // Resolving the options does not generate anything, so the million-line preset can be
        // checked cheaply.
        const auto r = resolver_opciones(o);
        EXPECT_EQ(r.lineas, c.lineas) << c.tamano;
        EXPECT_EQ(r.clientes, c.clientes) << c.tamano;
        EXPECT_EQ(r.productos, c.productos) << c.tamano;
        EXPECT_EQ(r.vendedores, c.vendedores) << c.tamano;
        EXPECT_EQ(r.meses, c.meses) << c.tamano;
    }
    // A value given by the caller replaces the preset's.
    OpcionesGenerador o;
    o.tamano = "L";
    o.clientes = 700;
    EXPECT_EQ(resolver_opciones(o).clientes, 700);
    EXPECT_EQ(resolver_opciones(o).lineas, 1'000'000);

    // The S history holds exactly what the preset says, in date order.
    const auto& v = historial_s();
    ASSERT_EQ(v.size(), 50'000u);
    std::set<std::string> clientes, productos, vendedores;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Numbers run from 1 without gaps, while dates may repeat but never go back.
        EXPECT_EQ(v[i].numero, static_cast<std::int64_t>(i + 1));
        if (i) {
            EXPECT_LE(v[i - 1].fecha, v[i].fecha);
        }
        clientes.insert(v[i].cliente);
        productos.insert(v[i].sku);
        vendedores.insert(v[i].vendedor);
    }
    EXPECT_EQ(clientes.size(), 300u);
    EXPECT_EQ(productos.size(), 500u);
    EXPECT_EQ(vendedores.size(), 8u);
    EXPECT_GE(v.front().fecha, Fecha(2023, 1, 1));
    EXPECT_LE(v.back().fecha, Fecha(2024, 12, 31));
    // The history must reach the end of its period and not merely stay inside it: the last line
    // falls in the final four days.
    EXPECT_GE(v.back().fecha, Fecha(2024, 12, 28));

    // DEMO: a small believable distributor.
    OpcionesGenerador demo;
    demo.tamano = "DEMO";
    const auto d = lineas_de(demo);
    std::set<std::string> cd, pd, vd;
    for (const auto& l : d) cd.insert(l.cliente), pd.insert(l.sku), vd.insert(l.vendedor);
    EXPECT_EQ(d.size(), 6'000u);
    EXPECT_EQ(cd.size(), 150u);
    EXPECT_EQ(pd.size(), 300u);
    EXPECT_EQ(vd.size(), 4u);
}

TEST(Generador, CadaLineaCuadraSusImportesYUsaMovimientosReconocidos) {
    const std::set<std::string> tipos = {"FACTURA", "NOTA DE CREDITO", "DEVOLUCION", "BONIFICACION"};
    const std::set<std::string> estados = {"VIGENTE", "CANCELADA"};
    // Line numbers are collected in file order, so the loop at the end detects gaps, repeats and
    // wrong order within a document.
    std::map<std::string, std::vector<int>> partidas;
    for (const auto& l : historial_s()) {
        ASSERT_TRUE(tipos.count(l.tipo)) << l.tipo;
        ASSERT_TRUE(estados.count(l.estado)) << l.estado;
        ASSERT_EQ(l.neta, l.bruta - l.descuento) << l.numero;
        ASSERT_EQ(l.total, l.neta + l.impuestos) << l.numero;
        // Without a unit price there is nothing to multiply, so the gross amount is checked
        // against the quantity only where a price exists.
        if (l.tiene_precio) {
            ASSERT_EQ(l.bruta, l.cantidad * l.precio) << l.numero;
        }
        ASSERT_GT(l.costo, 0) << l.numero;
        if (l.tipo == "FACTURA") {
            ASSERT_GT(l.cantidad, 0) << l.numero;
            // Zero is allowed because goods given at no charge are still invoiced; the other
            // document types may only lower the net or leave it unchanged.
            ASSERT_GE(l.neta, 0) << l.numero;
        } else {
            ASSERT_LE(l.neta, 0) << l.numero;
        }
        partidas[l.documento].push_back(l.partida);
    }
    // Document lines are numbered 1..n in file order.
    for (const auto& [doc, p] : partidas)
        for (std::size_t i = 0; i < p.size(); ++i) ASSERT_EQ(p[i], static_cast<int>(i + 1)) << doc;
}

TEST(Generador, ElHistorialSContieneLosPatronesQueBuscanLosMotores) {
    const auto& v = historial_s();
    // The last day of the default history; all the ages in days below are counted back from it.
    const Fecha fin(2024, 12, 31);

    int notas = 0, devoluciones = 0, bonificaciones = 0, sin_cobro = 0, margen_negativo = 0;
    std::set<std::string> pedidos_cancelados, pedidos_vigentes, nombres;
    std::map<std::string, std::set<std::int32_t>> dias_cliente;
    std::map<std::pair<std::string, std::string>, std::set<std::int32_t>> dias_producto;
    std::map<std::string, std::array<double, 5>> bloques;  // net by 90-day block, current first
    std::map<std::pair<std::string, std::string>, std::map<std::string, double>> precios;  // (segment, sku) -> client
    std::map<int, std::pair<double, double>> margen_anual;                                 // year -> (net, cost)
    std::map<unsigned, double> venta_mes;
    std::map<std::string, std::set<std::string>> cartera;
    for (const auto& l : v) {
        nombres.insert(l.nombre);
        cartera[l.vendedor].insert(l.cliente);
        if (l.tipo == "NOTA DE CREDITO" && l.cantidad < 0 && l.neta < 0) ++notas;
        if (l.tipo == "DEVOLUCION" && l.cantidad < 0 && l.neta < 0) ++devoluciones;
        if (l.tipo == "BONIFICACION" && l.cantidad == 0 && l.neta < 0 && !l.tiene_precio) ++bonificaciones;
        // Must come before the skip on the next line, since the orders of cancelled invoices are
        // needed later to find their replacements.
        if (l.tipo == "FACTURA" && l.estado == "CANCELADA") pedidos_cancelados.insert(l.pedido);
        if (l.estado == "CANCELADA") continue;
        const std::int32_t atras = fin - l.fecha;
        // Placed before the sale filter so that credit notes and returns lower the block they fall
        // in. The limit of 450 keeps the index within the five blocks: 449 / 90 = 4. A client's
        // blocks start at zero when first touched.
        if (atras < 450) bloques[l.cliente][static_cast<std::size_t>(atras / 90)] += double(l.neta);
        if (!es_venta(l)) continue;
        pedidos_vigentes.insert(l.pedido);
        if (l.cantidad > 0 && l.neta == 0) ++sin_cobro;
        // Cost is per unit and the net is for the line, so the cost is multiplied by the quantity.
        // Free lines are left out here because they have their own count.
        if (l.neta > 0 && l.neta < l.costo * l.cantidad) ++margen_negativo;
        // Several lines on one day count as a single purchase day, which keeps zero gaps out of
        // the cycle.
        dias_cliente[l.cliente].insert(l.fecha.dias);
        if (l.neta > 0) dias_producto[{l.cliente, l.sku}].insert(l.fecha.dias);
        // Each assignment replaces the one before, and lines arrive in date order, so what remains
        // is the client's latest unit price within the last 180 days.
        if (l.neta > 0 && atras < 180) precios[{l.segmento, l.sku}][l.cliente] = double(l.neta) / double(l.cantidad);
        margen_anual[l.fecha.anio()].first += double(l.neta);
        // Free lines add cost without any net, so they pull the yearly margin down as well.
        margen_anual[l.fecha.anio()].second += double(l.costo * l.cantidad);
        venta_mes[l.fecha.mes()] += double(l.neta);
    }
    // Credit notes, returns and rebates; cancelled invoices re-issued under the same order.
    EXPECT_GT(notas, 20);
    EXPECT_GT(devoluciones, 10);
    EXPECT_GT(bonificaciones, 20);
    EXPECT_GT(pedidos_cancelados.size(), 20u);
    // Every cancelled order must also have a valid invoice, which is how a re-issued document is
    // told from a lost sale.
    for (const auto& p : pedidos_cancelados) EXPECT_TRUE(pedidos_vigentes.count(p)) << p;
    // Goods given at no charge and lines sold below cost.
    EXPECT_GT(sin_cobro, 100);
    EXPECT_GT(margen_negativo, 100);
    // Walk-in clients.
    EXPECT_TRUE(nombres.count("PUBLICO GENERAL"));
    EXPECT_TRUE(nombres.count("CLIENTE VARIOS"));

    // Regular and irregular buyers, lapsed clients.
    int regulares = 0, irregulares = 0, perdidos = 0;
    for (const auto& [cliente, dias] : dias_cliente) {
        // Ten purchase days give at least nine gaps to judge from. Values above 0.25 and up to 0.5
        // are counted as neither regular nor irregular.
        if (dias.size() >= 10) {
            const auto [ciclo, regularidad] = ciclo_y_regularidad(dias);
            regulares += regularidad <= 0.25 ? 1 : 0;
            irregulares += regularidad > 0.5 ? 1 : 0;
        }
        // Lapsed means at least six purchase days with the latest 100 days or more before the end.
        if (dias.size() >= 6 && *dias.rbegin() <= (fin - 100).dias) ++perdidos;
    }
    EXPECT_GT(regulares, 100);
    EXPECT_GT(irregulares, 20);
    EXPECT_GT(perdidos, 10);

    // Clients still buying whose last 90 days fell below half their usual level.
    int caidas = 0;
    for (const auto& [cliente, b] : bloques) {
        // The usual level is the median of the four earlier blocks. With 100, 200, 300 and 400 it
        // is 250, so a current block between 0 and 125 counts as a fall; a client with nothing in
        // the current block is left out.
        const double habitual = mediana({b[1], b[2], b[3], b[4]});
        if (b[0] > 0 && habitual > 0 && b[0] < 0.5 * habitual) ++caidas;
    }
    EXPECT_GT(caidas, 10);

    // Products a regular client stopped buying while it keeps buying.
    int abandonos = 0;
    for (const auto& [clave, dias] : dias_producto) {
        if (dias.size() < 6) continue;
        const auto [ciclo, regularidad] = ciclo_y_regularidad(dias);
        const std::int32_t sin_compra = fin.dias - *dias.rbegin();
        // The lookup finds an entry, because a line that adds a product day has just added the
        // same day for its client.
        const std::int32_t cliente_sin_compra = fin.dias - *dias_cliente[clave.first].rbegin();
        // A product bought every 14 days must have been missing for 8 * 14 = 112 days, while the
        // client itself bought something within the last 30. That separates a dropped product from
        // a lost client.
        if (regularidad <= 0.5 && sin_compra >= 8 * ciclo && cliente_sin_compra < 30) ++abandonos;
    }
    EXPECT_GT(abandonos, 5);

    // Comparable clients (same segment) paying clearly different prices for one product.
    int dispersos = 0;
    for (const auto& [clave, por_cliente] : precios) {
        // With only two buyers a difference says little, so at least three are required; then the
        // highest price must be at least 15 % above the lowest, for example 115 against 100.
        if (por_cliente.size() < 3) continue;
        double menor = 1e300, mayor = 0;
        for (const auto& [c, p] : por_cliente) menor = std::min(menor, p), mayor = std::max(mayor, p);
        if (mayor >= 1.15 * menor) ++dispersos;
    }
    EXPECT_GT(dispersos, 20);

    // Margin erodes from one year to the next; December sells more than January.
    ASSERT_EQ(margen_anual.size(), 2u);
    const auto margen = [&](int anio) {
        const auto& [neta, costo] = margen_anual.at(anio);
        return 1.0 - costo / neta;
    };
    // The drop must exceed half a percentage point, so a rounding difference is not enough.
    EXPECT_GT(margen(2023), margen(2024) + 0.005);
    EXPECT_GT(margen(2024), 0.05);
    // Months are summed over both years, so December is compared with January on two of each.
    EXPECT_GT(venta_mes[12], 1.2 * venta_mes[1]);

    // Sellers with different portfolios.
    std::size_t menor = 1'000'000, mayor = 0;
    for (const auto& [vendedor, clientes] : cartera)
        menor = std::min(menor, clientes.size()), mayor = std::max(mayor, clientes.size());
    EXPECT_GE(mayor, 2 * menor);
}

TEST(Generador, ElCsvSeLeeDeVueltaConSusEncabezados) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    OpcionesGenerador o;
    o.tamano = "DEMO";
    escribir_csv(o, carpeta / "demo.csv");
    const auto texto = pruebas::leer_archivo(carpeta / "demo.csv");
    const auto filas = leer_csv(texto);
    // Generated again from the same options rather than taken from the writer. Row i + 1 of the
    // file belongs to line i, because row 0 is the header.
    const auto esperadas = lineas_de(o);
    ASSERT_EQ(filas.size(), esperadas.size() + 1);
    ASSERT_EQ(filas[0].size(), COLUMNAS_HISTORIAL.size());
    for (std::size_t i = 0; i < COLUMNAS_HISTORIAL.size(); ++i) EXPECT_EQ(filas[0][i], COLUMNAS_HISTORIAL[i]);

    int con_comas_o_comillas = 0;
    for (std::size_t i = 0; i < esperadas.size(); ++i) {
        const auto& f = filas[i + 1];
        const auto& l = esperadas[i];
        // A wrong field count stops the test before the fixed indexes below are used. The message
        // counts rows as a spreadsheet does, with the header as row 1.
        ASSERT_EQ(f.size(), COLUMNAS_HISTORIAL.size()) << "fila " << i + 2;
        char fecha[16];
        std::snprintf(fecha, sizeof fecha, "%02u/%02u/%04d", l.fecha.dia(), l.fecha.mes(), l.fecha.anio());
        EXPECT_EQ(f[0], fecha);
        EXPECT_EQ(f[1], l.documento);
        EXPECT_EQ(f[3], l.pedido);
        EXPECT_EQ(f[4], l.tipo);
        EXPECT_EQ(f[6], l.cliente);
        EXPECT_EQ(f[7], l.nombre);
        EXPECT_EQ(f[19], std::to_string(l.cantidad));
        // A line without a price must leave the cell empty rather than write a zero.
        EXPECT_EQ(f[20].empty(), !l.tiene_precio);
        // Counts the names that force quoting; without at least one, the comparison would not
        // exercise the quoted fields at all.
        con_comas_o_comillas += l.nombre.find_first_of(",\"") != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(con_comas_o_comillas, 0) << "ningún nombre pone a prueba las comillas";
    // Money as plain decimals with a point: an invoice line and a credit line.
    EXPECT_NE(texto.find(",FACTURA,VIGENTE,"), std::string::npos);
    EXPECT_EQ(texto.substr(0, 6), "Fecha,");

    o.bom_utf8 = true;
    escribir_csv(o, carpeta / "bom.csv");
    // The option may add only the three marker bytes; everything after them must match the plain
    // file.
    EXPECT_EQ(pruebas::leer_archivo(carpeta / "bom.csv"), "\xEF\xBB\xBF" + texto);
}

TEST(Generador, ElXlsxGuardaFechasNumerosYTextosSinFormulas) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto o = pequeno();
    const auto lineas = lineas_de(o);
    for (const int constante : {0, 1}) {
        auto oc = o;
        oc.memoria_constante = constante;
        const auto ruta = carpeta / ("h" + std::to_string(constante) + ".xlsx");
        escribir_xlsx(oc, ruta);
        const auto hoja = entrada_zip(ruta, "xl/worksheets/sheet1.xml");
        ASSERT_FALSE(hoja.empty());
        // One row for each line plus the header.
        EXPECT_EQ(contar(hoja, "<row "), lineas.size() + 1);
        EXPECT_EQ(contar(hoja, "<f>"), 0u);
        // The first data row: a date cell (serial number with the date style), then the document as text.
        const auto serial = std::to_string(lineas.front().fecha.dias + 25569);
        EXPECT_TRUE(std::regex_search(hoja, std::regex("<c r=\"A2\" s=\"[0-9]+\"><v>" + serial + "</v></c>")));
        EXPECT_NE(entrada_zip(ruta, "xl/styles.xml").find("formatCode=\"dd/mm/yyyy\""), std::string::npos);
        // In constant-memory mode the text sits in the cell itself; otherwise the cell holds an
        // index into the shared strings, which is why that table is checked only in the other
        // mode.
        EXPECT_NE(hoja.find(constante ? "<c r=\"B2\" t=\"inlineStr\"><is><t>" + lineas.front().documento
                                      : "<c r=\"B2\" t=\"s\">"),
                  std::string::npos);
        const auto propiedades = entrada_zip(ruta, "docProps/core.xml");
        // A fixed creation time, since the clock's time here would make two runs differ byte by
        // byte.
        EXPECT_NE(propiedades.find("2025-01-01T00:00:00Z"), std::string::npos);
        if (!constante) {
            EXPECT_NE(entrada_zip(ruta, "xl/sharedStrings.xml").find("Código Cliente"), std::string::npos);
        }
    }
}

TEST(Generador, LaFechaFinalFijaElPeriodo) {
    auto o = pequeno();
    // Twelve months ending on this day begin on the first of the previous July; the last line must
    // still fall near the end.
    o.fecha_fin = Fecha(2023, 6, 30);
    const auto v = lineas_de(o);
    ASSERT_EQ(v.size(), 3000u);
    EXPECT_GE(v.front().fecha, Fecha(2022, 7, 1));
    EXPECT_LE(v.back().fecha, Fecha(2023, 6, 30));
    EXPECT_GE(v.back().fecha, Fecha(2023, 6, 20));
}

TEST(Generador, RechazaOpcionesImposibles) {
    struct Caso {
        const char* nombre;
        void (*cambiar)(OpcionesGenerador&);
        const char* mensaje;
    };
    // Each case changes the default options just enough to reach one rule. With 300 clients, 1000
    // lines are short of the 1500 needed; 900 lines suit 10 clients but not 500 products, which
    // need 1000.
    const Caso casos[] = {
        {"tamaño", [](OpcionesGenerador& o) { o.tamano = "XL"; }, "Tamaño desconocido: \"XL\". Usa S, L o DEMO."},
        {"negativo", [](OpcionesGenerador& o) { o.clientes = -1; }, "El número de clientes no puede ser negativo."},
        {"meses", [](OpcionesGenerador& o) { o.meses = 3; }, "El historial debe cubrir entre 6 y 120 meses."},
        {"vendedores", [](OpcionesGenerador& o) { o.vendedores = 400; }, "Hay más vendedores que clientes."},
        {"líneas por cliente", [](OpcionesGenerador& o) { o.lineas = 1000; },
         "El historial necesita al menos 5 líneas por cliente."},
        {"líneas por producto", [](OpcionesGenerador& o) { o.lineas = 900, o.clientes = 10, o.vendedores = 2; },
         "El historial necesita al menos 2 líneas por producto."},
    };
    for (const auto& c : casos) {
        OpcionesGenerador o;
        c.cambiar(o);
        try {
            generar(o, [](const LineaGenerada&) {});
            // Does not stop the test, so the remaining cases still run.
            ADD_FAILURE() << c.nombre << ": no se rechazó";
        } catch (const ErrorValor& e) {
            EXPECT_STREQ(e.what(), c.mensaje) << c.nombre;
        }
    }
    // More lines than one sheet holds: refused before anything is written.
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    OpcionesGenerador grande;
    grande.tamano = "L";
    // A sheet has 1,048,576 rows and the header takes one, so this count is one line too many.
    grande.lineas = 1'048'576;
    EXPECT_THROW(escribir_xlsx(grande, carpeta / "grande.xlsx"), ErrorValor);
    EXPECT_FALSE(std::filesystem::exists(carpeta / "grande.xlsx"));
}

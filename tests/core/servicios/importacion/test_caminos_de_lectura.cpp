// Every number column the import reads, by every road that may read it, with
// cells of another system's form in it: no road stores a value its file does
// not mean. One table, through the real console import: each number field ×
// each road (its own proofs, its shape beside the file's proofs, the file's
// other columns, the company's kept reading, a choice, a reading by line) ×
// (one slip, three and ten cells of another form, ten lines of another system
// that prove it in their other cells, six that prove it only by their
// dates). A file is stored or asked, never stored wrong: every stored value
// is the one its line means, or missing where its notice says so; a choice
// reads only what nothing contradicts: cells of a form no proof shares as
// their lines' amounts read them, and, where no line does, a handful left
// unread, more refused.
#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/entrada/calidad_datos.hpp"
#include "core/plataforma/formato.hpp"
#include "core/servicios/importacion/archivo_de_importes.hpp"

using core::calidad_datos_v3::Lectura;
using core::calidad_datos_v3::LecturasCampo;
using namespace pruebas::importes;

namespace {

// The number fields, in the order of the file's columns.
constexpr std::size_t CAMPOS = 8;
enum Campo : std::size_t { cantidad, precio, bruta, neta, total, costo, costo_total, cambio };
struct DeCampo {
    const char* campo;    // as chosen and stored
    const char* columna;  // the file's header
    bool moneda;
};
constexpr std::array<DeCampo, CAMPOS> DE = {{{"cantidad", "Cantidad", false},
                                             {"precio_unitario", "Precio Unitario", true},
                                             {"venta_bruta", "Venta Bruta", true},
                                             {"venta_neta", "Venta Neta", true},
                                             {"venta_con_impuestos", "Total", true},
                                             {"costo_unitario", "Costo Unitario", true},
                                             {"costo_total", "Costo Total", true},
                                             {"tipo_cambio", "Tipo de Cambio", false}}};

enum class Camino { propias, forma, vecinas, empresa, eleccion, por_linea };
enum class Variante { desliz, tres, diez, lineas, fechas };
constexpr int LINEAS = 100;
// The lines of the other system: one in ten, the first `n` of them.
bool ajena(int i, int n) { return i % 10 == 7 && i / 10 < n; }

// A line: its date and number values as meant.
struct Valores {
    int dia = 1;
    std::array<double, CAMPOS> v{};
};

double r2(double x) { return std::round(x * 100) / 100; }

// A line's values, consistent as a real export's: quantity × price is the
// net sale (and the gross), the total carries 16 % tax, the total cost is
// the quantity × the unit cost. Every amount lies under 1,000, but with
// `enteros`, where every amount is whole and those of `forma` reach 1,000
// and more on two lines in three (not on the other system's); with
// `cantidad_decimal` the quantity has a half on every other line.
Valores valores(int i, bool enteros, std::optional<Campo> forma, bool cantidad_decimal) {
    Valores l;
    l.dia = 1 + i % 28;
    double q = 1 + i % 7;
    if (cantidad_decimal && !enteros) q += 0.5 * (i % 2);
    double p = 10 + (i * 137 % 6900) / 100.0;
    if (enteros) {
        const bool grande = i % 3 != 2 && i % 10 != 7;
        if (forma == cantidad && grande) q = 1000 + 7 * i;
        p = forma != cantidad && grande ? 2000 + 7 * i : 100 + i;
        if (i % 10 == 7) q = 1;
    }
    auto& v = l.v;
    v[cantidad] = q;
    v[precio] = p;
    v[bruta] = v[neta] = enteros ? q * p : r2(q * p);
    v[total] = enteros ? std::round(v[neta] * 1.16) : r2(v[neta] * 1.16);
    v[costo] = enteros ? std::round(p * 0.6) : r2(p * 0.6);
    v[costo_total] = enteros ? v[costo] * q : r2(v[costo] * q);
    v[cambio] = 17 + (i % 9) * 0.25;
    return l;
}

// An amount written in Spanish style with two decimals ("1.706,18", "706,18")
// or three ("731,940"), in English style with two ("1,706.18") or three
// ("731.940"), whole with a thousands point ("1.706", "262").
std::string es2(double v) { return agrupado(v, 2, true); }
std::string es3(double v) { return coma(v, 3); }
std::string en2(double v) { return agrupado(v, 2, false); }
std::string en3(double v) { return punto(v, 3); }
std::string entero_es(double v) {
    const std::string t = agrupado(v, 2, true);
    return t.substr(0, t.find(','));
}
// A quantity: whole and bare ("3"), or as the column writes its amounts.
std::string bare(double v) { return std::to_string(static_cast<long long>(v)); }

struct Celda {
    std::string texto;
    double valor;
};
struct Fila {
    std::string fecha;
    std::array<Celda, CAMPOS> c;
};

// A file of the table: its lines, the company's earlier load where the road
// is its kept reading, the choice that reads it.
struct ArchivoDelCamino {
    std::vector<Fila> filas;
    std::optional<std::vector<Fila>> antes;
    LecturasCampo eleccion;
    // The lines whose cell of the column is of the other system's form.
    std::vector<int> ajenas;
};

// The file of `filas`, its columns separated by `separador`, with the
// number columns `con` picks (every one but where said).
std::filesystem::path escribir_filas(const std::vector<Fila>& filas, const std::string& nombre, char separador = ';',
                                     std::array<bool, CAMPOS> con = {true, true, true, true, true, true, true, true}) {
    const std::string s(1, separador);
    const auto celda = [&](const std::string& v) { return v.find(separador) != std::string::npos ? '"' + v + '"' : v; };
    std::string t = "Fecha" + s + "Documento" + s + "Código Cliente" + s + "Nombre Cliente" + s + "Código Producto" +
                    s + "Descripción";
    for (std::size_t j = 0; j < CAMPOS; ++j)
        if (con[j]) t += s + DE[j].columna;
    t += "\n";
    for (std::size_t i = 0; i < filas.size(); ++i) {
        t += filas[i].fecha + s + nombre.substr(0, 1) + "-" + std::to_string(i) + s + "C" + std::to_string(i % 7) + s +
             "Cliente " + std::to_string(i % 7) + s + "P" + std::to_string(i % 5) + s + "Producto " +
             std::to_string(i % 5);
        for (std::size_t j = 0; j < CAMPOS; ++j)
            if (con[j]) t += s + celda(filas[i].c[j].texto);
        t += "\n";
    }
    const auto ruta = core::plataforma::carpeta_aplicacion() / nombre;
    pruebas::escribir_archivo(ruta, t);
    return ruta;
}

std::string iso_mayo(int dia) { return iso(5, dia); }

// The file a road reads field `t` by, with the cells of `variante` in it.
// The rest of the file is a Spanish ";" export, every amount with its two
// decimals: the road is how column `t` is written.
ArchivoDelCamino archivo(Campo t, Camino camino, Variante variante) {
    ArchivoDelCamino a;
    const bool forma = camino == Camino::forma;
    // The kept reading reads a file that proves nothing: every amount with
    // three decimals ("731,940").
    const bool sin_pruebas = camino == Camino::empresa;
    const int otras = variante == Variante::desliz   ? 1
                      : variante == Variante::tres   ? 3
                      : variante == Variante::fechas ? 6
                                                     : 10;
    for (int i = 0; i < LINEAS; ++i) {
        const Valores l = valores(i, forma, t, t == cantidad && !sin_pruebas && camino != Camino::vecinas);
        Fila f;
        f.fecha = iso_mayo(l.dia);
        for (std::size_t j = 0; j < CAMPOS; ++j) {
            const double v = l.v[j];
            std::string texto = sin_pruebas ? es3(v) : es2(v);
            if (j == cantidad && (v == std::round(v) || sin_pruebas) && !(t == cantidad && sin_pruebas))
                texto = bare(v);
            if (j == t) {
                if (forma) texto = entero_es(v);
                else if (camino == Camino::vecinas || sin_pruebas) texto = es3(v);
            }
            f.c[j] = {texto, v};
        }
        if (ajena(i, otras)) {
            // The other system writes with a point: in the column alone, on
            // every column of its lines (which prove it), or on every amount
            // of its lines with three decimals, its dates day first.
            const bool ambigua = l.v[t] < 1000;
            for (std::size_t j = 0; j < CAMPOS; ++j) {
                const double v = l.v[j];
                std::string& texto = f.c[j].texto;
                if (j == t) texto = (forma && variante != Variante::lineas) || !ambigua ? en2(v) : en3(v);
                else if (variante == Variante::lineas) texto = j == cantidad ? bare(v) : en2(v);
                else if (variante == Variante::fechas) texto = j == cantidad ? bare(v) : en3(v);
            }
            if (variante == Variante::fechas) f.fecha = dia_primero(5, l.dia);
            a.ajenas.push_back(i);
        }
        a.filas.push_back(f);
    }
    if (camino == Camino::empresa) {
        std::vector<Fila> antes;
        for (int i = 0; i < LINEAS; ++i) {
            const Valores l = valores(i, false, std::nullopt, true);
            Fila f;
            f.fecha = iso(4, l.dia);
            for (std::size_t j = 0; j < CAMPOS; ++j)
                f.c[j] = {j == cantidad && i % 2 == 0 ? bare(l.v[j]) : es2(l.v[j]), l.v[j]};
            antes.push_back(f);
        }
        a.antes = antes;
    }
    if (camino == Camino::eleccion) a.eleccion.elegir(DE[t].campo, Lectura::coma_decimal);
    if (camino == Camino::por_linea) a.eleccion.elegir_por_linea(DE[t].campo);
    return a;
}

// The stored lines of the file, by their line in it: each field's value or
// nothing.
std::map<int, std::array<std::optional<double>, CAMPOS>> guardadas(std::int64_t desde_carga) {
    std::map<int, std::array<std::optional<double>, CAMPOS>> r;
    SQLite::Database con = pruebas::importacion::abrir();
    std::string sql = "SELECT fila_origen";
    for (const DeCampo& d : DE) sql += std::string(", ") + d.campo;
    sql += " FROM ventas WHERE carga_id >= ?";
    SQLite::Statement q(con, sql);
    q.bind(1, static_cast<int64_t>(desde_carga));
    while (q.executeStep()) {
        auto& valores = r[q.getColumn(0).getInt() - 2];
        for (std::size_t j = 0; j < CAMPOS; ++j)
            if (!q.getColumn(static_cast<int>(j + 1)).isNull())
                valores[j] = q.getColumn(static_cast<int>(j + 1)).getDouble();
    }
    return r;
}

bool igual(double guardado, double meant) { return std::fabs(guardado - meant) <= 0.01 + 1e-6 * std::fabs(meant); }

const char* nombre(Camino c) {
    switch (c) {
        case Camino::propias: return "sus propias pruebas";
        case Camino::forma: return "su forma y las pruebas del archivo";
        case Camino::vecinas: return "las otras columnas del archivo";
        case Camino::empresa: return "la lectura guardada de la empresa";
        case Camino::eleccion: return "una lectura elegida";
        case Camino::por_linea: return "la lectura por línea";
    }
    return "";
}
const char* nombre(Variante v) {
    switch (v) {
        case Variante::desliz: return "un desliz";
        case Variante::tres: return "tres celdas de otra forma";
        case Variante::diez: return "diez celdas de otra forma";
        case Variante::lineas: return "diez líneas de otro sistema que lo prueban";
        case Variante::fechas: return "seis líneas de otro sistema que solo lo prueban sus fechas";
    }
    return "";
}

class CaminosDeLectura : public ::testing::TestWithParam<Campo> {};

}  // namespace

TEST_P(CaminosDeLectura, NingunCaminoGuardaUnValorQueSuArchivoNoDice) {
    const Campo t = GetParam();
    for (const Camino camino :
         {Camino::propias, Camino::forma, Camino::vecinas, Camino::empresa, Camino::eleccion, Camino::por_linea}) {
        // An exchange rate has no whole thousands to shape.
        if (camino == Camino::forma && t == cambio) continue;
        for (const Variante variante :
             {Variante::desliz, Variante::tres, Variante::diez, Variante::lineas, Variante::fechas}) {
            const std::string que = std::string(DE[t].columna) + " por " + nombre(camino) + ", " + nombre(variante);
            pruebas::nueva_carpeta_aplicacion();
            const ArchivoDelCamino a = archivo(t, camino, variante);
            std::int64_t primera = 1;
            if (a.antes) {
                const Resultado r = importar(escribir_filas(*a.antes, "antes.csv"), {});
                ASSERT_EQ(r.error, "") << que << "\n" << r.salida;
                primera = 2;
            }
            const Resultado r = importar(escribir_filas(a.filas, "ventas.csv"), a.eleccion);
            const auto g = guardadas(primera);
            // What the rules ask of each road: a handful stored, more
            // asked; another system's lines that prove it read by line; lines
            // proving it only by their dates asked in every column they
            // reach; a choice reads only what nothing contradicts: it loads
            // its file where the other form's cells are a handful (left
            // unread) or where their lines' amounts read them, and is
            // refused elsewhere; a reading by line loads only a file whose
            // ambiguous cells all sit on proving lines.
            const bool elegida = camino == Camino::eleccion, por_linea = camino == Camino::por_linea;
            const bool unos_pocos = variante == Variante::desliz || variante == Variante::tres;
            // A field a line's amounts tie: quantity × price and the net
            // sale, unit cost × quantity and the total cost, a cost and the
            // net sale.
            const bool atada = t == cantidad || t == precio || t == neta || t == costo || t == costo_total;
            // Two things stay asked beside a handful: against a shape, more
            // than one contrary proof in fifty splits the column; a company
            // whose loads write their quantities whole and bare shows no
            // thousands, so a quantity of its thousands form ("1.000") is a
            // second voice before any line's arithmetic is read.
            const bool a_salvo = (camino == Camino::forma && variante == Variante::tres) ||
                                 (camino == Camino::empresa && t == cantidad && unos_pocos);
            std::optional<bool> guarda;
            if (variante == Variante::fechas) guarda = false;
            else if (por_linea) guarda = variante == Variante::lineas;
            else if (a_salvo) guarda = std::nullopt;
            else if (elegida) guarda = unos_pocos || atada || variante == Variante::lineas;
            else if (unos_pocos) guarda = true;
            else if (variante == Variante::diez) guarda = false;
            else if (camino != Camino::empresa) guarda = true;  // lines that prove their system
            if (guarda) {
                EXPECT_EQ(!g.empty(), *guarda) << que << "\n" << r.salida << r.error;
                EXPECT_EQ(r.error.empty(), *guarda) << que << "\n" << r.error;
            }
            if (g.empty()) {
                EXPECT_NE(r.error, "") << que;
                continue;
            }
            ASSERT_EQ(static_cast<int>(g.size()), LINEAS) << que;
            // Read by line, lines that prove their system store every value.
            const bool exactas =
                variante == Variante::lineas && camino != Camino::empresa && camino != Camino::eleccion;
            int sin_valor = 0;
            for (const auto& [i, valores] : g) {
                for (std::size_t j = 0; j < CAMPOS; ++j) {
                    const double meant = a.filas[static_cast<std::size_t>(i)].c[j].valor;
                    if (!valores[j]) {
                        ++sin_valor;
                        // A value left unread is one of the other form's.
                        EXPECT_TRUE(ajena(i, 10) && j == t) << que << ": línea " << i + 2 << ", " << DE[j].campo;
                        continue;
                    }
                    if (igual(*valores[j], meant)) continue;
                    ADD_FAILURE() << que << ": línea " << i + 2 << ", " << DE[j].campo << " guardado " << *valores[j]
                                  << " por " << meant;
                }
            }
            if (exactas) EXPECT_EQ(sin_valor, 0) << que << "\n" << r.salida;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CadaColumna, CaminosDeLectura,
                         ::testing::Values(cantidad, precio, bruta, neta, total, costo, costo_total, cambio),
                         [](const ::testing::TestParamInfo<Campo>& p) { return std::string(DE[p.param].campo); });

namespace {

// The sums of the stored lines of loads from `desde` on, field by field,
// against those of `filas` as meant.
void sumas_como_dicen(const std::vector<Fila>& filas, std::int64_t desde, const std::string& que) {
    const auto g = guardadas(desde);
    ASSERT_EQ(g.size(), filas.size()) << que;
    for (std::size_t j = 0; j < CAMPOS; ++j) {
        double guardado = 0, meant = 0;
        for (const auto& [i, v] : g) guardado += v[j].value_or(0);
        for (const Fila& f : filas) meant += f.c[j].valor;
        EXPECT_NEAR(guardado, meant, 0.01 * static_cast<double>(filas.size())) << que << ": " << DE[j].campo;
    }
}

// A ";" decimal-comma export ("1.729,21" nets and costs, "35,29" prices,
// whole quantities), where `otras` lines, one in twenty, come from a
// point-decimal system: nets and costs "2,701.50", prices "108.060",
// quantities "25.000".
std::vector<Fila> coma_con_lineas_de_punto(int otras) {
    std::vector<Fila> r;
    for (int i = 0; i < 200; ++i) {
        const bool otra = i % 20 == 7 && i / 20 < otras;
        const double q = otra ? 25 + i % 7 : 1 + i % 40, p = otra ? 108.06 + i % 3 : r2(20 + (i * 37 % 6000) / 100.0);
        Fila f;
        f.fecha = iso(5, 1 + i % 28);
        const double n = r2(q * p), c = r2(n * 0.7);
        f.c[cantidad] = {otra ? en3(q) : bare(q), q};
        f.c[precio] = {otra ? en3(p) : es2(p), p};
        f.c[bruta] = f.c[neta] = {otra ? en2(n) : es2(n), n};
        f.c[total] = {otra ? en2(r2(n * 1.16)) : es2(r2(n * 1.16)), r2(n * 1.16)};
        f.c[costo] = {otra ? en2(r2(c / q)) : es2(r2(c / q)), r2(c / q)};
        f.c[costo_total] = {otra ? en2(c) : es2(c), c};
        f.c[cambio] = {otra ? "17.50" : "17,50", 17.5};
        r.push_back(f);
    }
    return r;
}

}  // namespace

// The second system's quantities of a Spanish file ("25.000" on lines whose
// nets and costs prove the decimal point) are read as their lines prove,
// whatever decided the column, with 149 such lines as with 3; read by line
// they are admitted; a choice of the other reading does not reach them.
// Nothing is stored ×1000.
TEST(LecturaPorSuLinea, LasCantidadesDeOtroSistemaSeLeenComoSuLinea) {
    for (const int otras : {10, 3}) {
        const std::vector<Fila> filas = coma_con_lineas_de_punto(otras);
        const std::string que = std::to_string(otras) + " líneas de otro sistema";
        pruebas::nueva_carpeta_aplicacion();
        const auto ruta = escribir_filas(filas, "ventas.csv");
        const Resultado r = importar(ruta, {});
        ASSERT_EQ(r.error, "") << que << "\n" << r.salida;
        EXPECT_NE(r.salida.find("valores como '25.000' están en líneas que prueban punto decimal en sus otras "
                                "columnas: se leerán con punto decimal, como 25"),
                  std::string::npos)
            << que << "\n"
            << r.salida;
        sumas_como_dicen(filas, 1, que);

        pruebas::nueva_carpeta_aplicacion();
        const Resultado l = importar(ruta, por_linea("cantidad"));
        ASSERT_EQ(l.error, "") << que << "\n" << l.salida;
        sumas_como_dicen(filas, 1, que + ", por línea");

        // A choice of the decimal comma does not reach the cells on lines
        // that prove the point: they are read as their lines, as many as
        // there are, and told so.
        pruebas::nueva_carpeta_aplicacion();
        const Resultado m = importar(ruta, elegida("cantidad", Lectura::coma_decimal));
        ASSERT_EQ(m.error, "") << que << "\n" << m.salida;
        EXPECT_NE(m.salida.find("valores como '25.000' están en líneas que prueban punto decimal en sus otras "
                                "columnas: se leerán con punto decimal, como 25"),
                  std::string::npos)
            << m.salida;
        sumas_como_dicen(filas, 1, que + ", con coma decimal");
    }
}

// A column whose proofs all write their decimals and group nothing
// ("131.04") reads no cell of a form none of them shares ("132,570", on the
// day-first lines of six documents of another system) as its thousands: with
// its lines' quantity and net sale, their arithmetic refutes that reading,
// and the column is asked, the import naming the reading that stores it as
// it means; without them, the form rule asks it, and no reading loads it: a
// choice reads only what nothing contradicts, and no line shows those cells
// read as thousands, so the choice is refused. The same on the mirror, a ";"
// decimal-comma file with prices "182.040".
TEST(LecturaPorSuLinea, UnaFormaQueNingunaPruebaComparteSePreguntaAunqueNadaAgrupe) {
    for (const bool en_coma : {false, true}) {
        // Amounts as the file writes them, and the other system's prices.
        const auto suyo = [&](double v) { return en_coma ? coma(v, 2) : punto(v, 2); };
        const auto ajeno = [&](double v) { return en_coma ? punto(v, 3) : coma(v, 3); };
        std::vector<Fila> filas;
        int otras = 0;
        for (int i = 0; i < 160; ++i) {
            const bool otra = i % 12 == 5;
            const double q = 1 + i % 9, p = r2(20 + (i * 53 % 38000) / 100.0), n = r2(q * p), c = r2(p * 0.6);
            Fila f;
            f.fecha = otra ? dia_primero(1, 1 + i % 28) : iso(1, 1 + i % 28);
            f.c[cantidad] = {bare(q), q};
            f.c[precio] = {otra ? ajeno(p) : suyo(p), p};
            f.c[bruta] = f.c[neta] = {suyo(n), n};
            f.c[total] = {suyo(r2(n * 1.16)), r2(n * 1.16)};
            f.c[costo] = {suyo(c), c};
            f.c[costo_total] = {suyo(r2(c * q)), r2(c * q)};
            f.c[cambio] = {suyo(17.25), 17.25};
            filas.push_back(f);
            otras += otra;
        }
        const char sep = en_coma ? ';' : ',';
        const Lectura suya = en_coma ? Lectura::coma_decimal : Lectura::punto_decimal;
        const std::string que = en_coma ? "espejo con coma decimal" : "punto decimal";
        const std::string leer = std::string("--leer precio_unitario=") + (en_coma ? "coma_decimal" : "punto_decimal");
        const std::string cuantas = std::to_string(otras) + " valores como '";
        pruebas::nueva_carpeta_aplicacion();
        const auto ruta = escribir_filas(filas, "ventas.csv", sep);
        const Resultado r = importar(ruta, {});
        EXPECT_NE(r.error.find("no cuadran con su línea"), std::string::npos) << que << "\n" << r.error;
        EXPECT_NE(r.error.find("lo más seguro es no cargarlo"), std::string::npos) << que << "\n" << r.error;
        EXPECT_NE(r.error.find(leer + "."), std::string::npos) << que << "\n" << r.error;
        EXPECT_TRUE(nada_guardado()) << que;
        // The reading named reads those prices as their lines leave them.
        const Resultado e = importar(ruta, elegida("precio_unitario", suya));
        ASSERT_EQ(e.error, "") << que << "\n" << e.salida;
        EXPECT_NE(e.salida.find(cuantas), std::string::npos) << que << "\n" << e.salida;
        sumas_como_dicen(filas, 1, que);

        // Without the quantity no line's arithmetic speaks.
        const std::array<bool, CAMPOS> sin_linea = {false, true, true, true, true, true, true, true};
        pruebas::nueva_carpeta_aplicacion();
        const auto sola = escribir_filas(filas, "precios.csv", sep, sin_linea);
        const Resultado f = importar(sola, {});
        EXPECT_NE(f.salida.find("una forma que ninguna de sus pruebas comparte"), std::string::npos) << que << "\n"
                                                                                                     << f.salida;
        EXPECT_NE(f.error.find("así no se puede cargar"), std::string::npos) << que << "\n" << f.error;
        EXPECT_EQ(f.error.find(leer), std::string::npos) << que << "\n" << f.error;
        EXPECT_TRUE(nada_guardado()) << que;
        const Resultado g = importar(sola, elegida("precio_unitario", suya));
        EXPECT_NE(g.error.find("la lectura elegida: " + cuantas), std::string::npos) << que << "\n" << g.error;
        EXPECT_NE(g.error.find("sus líneas no muestran que sean miles"), std::string::npos) << que << "\n" << g.error;
        EXPECT_TRUE(nada_guardado()) << que;
    }
}

// Net sales with decimal commas ("45,67"), those of 1,000 and more whole
// with a thousands point ("1.326"), one in twenty of the others typed with a
// point ("229.50"). Where the lines carry their quantity and price, their
// arithmetic shows each "1.326" read as thousands and the file stores as it
// means, unasked; without the quantity, each line's cost does (a cost 600
// times its net sale is no line's), and so does the choice of the decimal
// comma, telling them with their count, sum and lines. Without the costs no
// line shows it: a choice reads only what nothing contradicts, so it is
// refused, and the file is asked with no reading that loads it. The
// company's kept reading follows the same rule: a later file written wholly
// with a point and three decimals ("731.940") is asked, said to come from
// another system than the company's earlier loads, not to mix two; the
// reading that loads it is the point's, and the comma's, which no line
// shows, is refused.
TEST(LecturaPorSuLinea, LaEleccionQueElImportadorNombraGuardaElArchivo) {
    std::vector<Fila> filas;
    double miles = 0;
    int enteros = 0;
    for (int i = 0; i < 200; ++i) {
        const double q = 1 + i % 30, p = r2(10 + (i * 71 % 9000) / 100.0);
        double n = r2(q * p);
        Fila f;
        f.fecha = iso(6, 1 + i % 28);
        std::string escrita;
        if (n >= 1000) n = std::round(n), escrita = entero_es(n), miles += n, ++enteros;
        else escrita = i % 20 == 0 ? punto(n, 2) : coma(n, 2);
        f.c[cantidad] = {bare(q), q};
        f.c[precio] = {coma(p, 2), p};
        f.c[bruta] = {coma(r2(q * p), 2), r2(q * p)};
        f.c[neta] = {escrita, n};
        f.c[total] = {coma(r2(n * 1.16), 2), r2(n * 1.16)};
        f.c[costo] = {coma(r2(p * 0.6), 2), r2(p * 0.6)};
        f.c[costo_total] = {coma(r2(p * 0.6 * q), 2), r2(p * 0.6 * q)};
        f.c[cambio] = {"17,25", 17.25};
        filas.push_back(f);
    }
    ASSERT_GT(enteros, 3);
    pruebas::nueva_carpeta_aplicacion();
    const Resultado r = importar(escribir_filas(filas, "ventas.csv"), {});
    ASSERT_EQ(r.error, "") << r.salida;
    sumas_como_dicen(filas, 1, "con sus líneas");

    double netas = 0;
    for (const Fila& f : filas) netas += f.c[neta].valor;
    const std::array<bool, CAMPOS> sin_cantidad = {false, true, true, true, true, true, true, true};
    pruebas::nueva_carpeta_aplicacion();
    const auto ruta = escribir_filas(filas, "netos.csv", ';', sin_cantidad);
    const Resultado a = importar(ruta, {});
    ASSERT_EQ(a.error, "") << a.salida;
    EXPECT_NE(a.salida.find(std::to_string(enteros) + " valores como '"), std::string::npos) << a.salida;
    EXPECT_NEAR(std::stod(pruebas::importacion::texto("SELECT SUM(venta_neta) FROM ventas")), netas, 0.01);
    pruebas::nueva_carpeta_aplicacion();
    const Resultado e = importar(ruta, elegida("venta_neta", Lectura::coma_decimal));
    ASSERT_EQ(e.error, "") << e.salida;
    EXPECT_NE(e.salida.find(std::to_string(enteros) + " valores como '"), std::string::npos) << e.salida;
    EXPECT_NE(e.salida.find("sus líneas muestran que son miles: se leerán como miles"), std::string::npos) << e.salida;
    EXPECT_NE(e.salida.find("por la lectura elegida: suman " + core::plataforma::dinero(miles)), std::string::npos)
        << core::plataforma::dinero(miles) << "\n"
        << e.salida;
    EXPECT_NEAR(std::stod(pruebas::importacion::texto("SELECT SUM(venta_neta) FROM ventas")), netas, 0.01);

    // Without quantity nor costs nothing shows those thousands.
    const std::array<bool, CAMPOS> sola = {false, true, true, true, true, false, false, true};
    pruebas::nueva_carpeta_aplicacion();
    const auto netos = escribir_filas(filas, "solos.csv", ';', sola);
    const Resultado n = importar(netos, {});
    EXPECT_NE(n.error.find("así no se puede cargar"), std::string::npos) << n.error;
    EXPECT_EQ(n.error.find("--leer venta_neta="), std::string::npos) << n.error;
    const Resultado m = importar(netos, elegida("venta_neta", Lectura::coma_decimal));
    EXPECT_NE(m.error.find("no se puede leer con coma decimal, la lectura elegida: " + std::to_string(enteros) +
                           " valores como '"),
              std::string::npos)
        << m.error;
    EXPECT_NE(m.error.find("sus líneas no muestran que sean miles"), std::string::npos) << m.error;
    EXPECT_TRUE(nada_guardado());

    // A company of decimal commas, then a file of another system's form:
    // lines of one unit, every amount as `escribe` writes it.
    const auto de_una_unidad = [](int mes, int i, double p, double n, const std::function<std::string(double)>& escribe,
                                  const char* de_cambio) {
        Fila f;
        f.fecha = iso(mes, 1 + i % 28);
        f.c[cantidad] = {"1", 1};
        f.c[precio] = {escribe(p), p};
        f.c[bruta] = f.c[neta] = {escribe(n), n};
        f.c[total] = {escribe(r2(n * 1.16)), r2(n * 1.16)};
        f.c[costo] = f.c[costo_total] = {escribe(r2(p * 0.6)), r2(p * 0.6)};
        f.c[cambio] = {de_cambio, 17.25};
        return f;
    };
    pruebas::nueva_carpeta_aplicacion();
    std::vector<Fila> con_comas;
    for (int i = 0; i < 60; ++i) {
        const double p = r2(10 + (i * 71 % 9000) / 100.0);
        con_comas.push_back(de_una_unidad(6, i, p, r2(p * 40), es2, "17,25"));
    }
    ASSERT_EQ(importar(escribir_filas(con_comas, "comas.csv", ';', sin_cantidad), {}).error, "");
    std::vector<Fila> tres_decimales;
    for (int i = 0; i < 120; ++i) {
        const double p = r2(10 + (i * 71 % 6000) / 100.0);
        tres_decimales.push_back(de_una_unidad(7, i, p, r2(p * 1.5), en3, "17.250"));
    }
    const auto otro = escribir_filas(tres_decimales, "otro.csv", ';', sin_cantidad);
    const Resultado o = importar(otro, {});
    EXPECT_NE(o.error.find("El archivo parece de otro sistema que las cargas anteriores de la empresa"),
              std::string::npos)
        << o.error;
    EXPECT_EQ(o.error.find("juntar líneas de dos sistemas"), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("--leer venta_neta=punto_decimal"), std::string::npos) << o.error;
    EXPECT_EQ(o.error.find("--leer venta_neta=coma_decimal"), std::string::npos) << o.error;
    EXPECT_EQ(pruebas::importacion::contar("SELECT COUNT(*) FROM cargas"), 1);
    LecturasCampo coma_en_todas, punto_en_todas;
    for (const Campo c : {precio, bruta, neta, total, costo, costo_total, cambio}) {
        coma_en_todas.elegir(DE[c].campo, Lectura::coma_decimal);
        punto_en_todas.elegir(DE[c].campo, Lectura::punto_decimal);
    }
    const Resultado k = importar(otro, coma_en_todas);
    EXPECT_NE(k.error.find("120 valores como '"), std::string::npos) << k.error;
    EXPECT_EQ(pruebas::importacion::contar("SELECT COUNT(*) FROM cargas"), 1);
    const Resultado q = importar(otro, punto_en_todas);
    ASSERT_EQ(q.error, "") << q.salida;
    double otras = 0;
    for (const Fila& f : tres_decimales) otras += f.c[neta].valor;
    EXPECT_NEAR(std::stod(pruebas::importacion::texto("SELECT SUM(venta_neta) FROM ventas WHERE carga_id = 2")), otras,
                0.01);
}

// A line is read whole, through the real import: the console's import as the
// file comes and with each choice its error line names, the window's
// validation with each of its enabled buttons clicked and then its commit,
// and the company's kept reading. Two tables. The first: a ";" decimal-comma
// export ("5", "35,29", "176,45", "123,52" for its quantity, unit price, net
// sale and total cost) where 1, 3 or 4 lines have one, two or three of those
// cells written by a point-decimal system ("5.000", "34.720", "165.980",
// "116.186"), and its mirror, a "," point-decimal export whose other system
// writes "5,000", "34,720". The second: the export with its unit price,
// without it (nothing ties a quantity: quantity, net sale and total cost) and
// with its unit cost only, where 1, 3, 4 or 10 lines carry the quantity alone,
// or the quantity and the net sale, in the other system's form ("2.000" for
// 2). Every value stored is the one its file means, or left unread where the
// import told its line, or nothing is stored. A point-decimal system's
// quantity and price on one line are read as their net sale admits them
// together; a choice never reads as thousands a cost its line's net sale
// refutes; a quantity no tie of its line speaks of is never read as
// thousands by the convention of the file's other columns. And one property
// over randomly written files, with and without a unit price: each cell of
// each line written by one of two systems, slips of the majority among them,
// choices made at random: nothing is stored that its file does not mean.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/servicios_importacion.hpp"
#include "core/entrada/calidad_datos.hpp"
#include "core/servicios/importacion/archivo_de_importes.hpp"
#include "ui/importacion/validacion.hpp"

namespace {

using core::calidad_datos_v3::Lectura;
using core::calidad_datos_v3::LecturasCampo;
using namespace pruebas::importes;

// The fields a line's amounts tie, and the columns a file writes them in.
constexpr std::size_t CAMPOS = 5;
enum Campo : std::size_t { cantidad, precio, neta, costo, unitario };
constexpr std::array<const char*, CAMPOS> CAMPO = {"cantidad", "precio_unitario", "venta_neta", "costo_total",
                                                   "costo_unitario"};
constexpr std::array<const char*, CAMPOS> COLUMNA = {"Cantidad", "Precio Unitario", "Venta Neta", "Costo Total",
                                                     "Costo Unitario"};
// The columns an export writes, in its order: with its unit price, without
// it, with its unit cost only.
using Columnas = std::vector<Campo>;
const Columnas CON_PRECIO = {cantidad, precio, neta, costo};
const Columnas SIN_PRECIO = {cantidad, neta, costo};
const Columnas CON_UNITARIO = {cantidad, neta, unitario};

struct Celda {
    std::string texto;
    double valor = 0;
};
struct Fila {
    std::array<Celda, CAMPOS> c;
    bool ajena = false;  // a line some of whose cells another system wrote
};

double r2(double x) { return std::round(x * 100) / 100; }

std::filesystem::path escribir_filas(const std::vector<Fila>& filas, const std::string& nombre, char sep,
                                     const Columnas& columnas = CON_PRECIO) {
    const std::string s(1, sep);
    std::string t = "Fecha" + s + "Documento" + s + "Código Cliente" + s + "Nombre Cliente" + s + "Código Producto" +
                    s + "Descripción";
    for (const Campo c : columnas) t += s + COLUMNA[c];
    t += "\n";
    for (std::size_t i = 0; i < filas.size(); ++i) {
        t += iso(5, 1 + static_cast<int>(i % 28)) + s + nombre.substr(0, 1) + "-" + std::to_string(i) + s + "C" +
             std::to_string(i % 7) + s + "Cliente " + std::to_string(i % 7) + s + "P" + std::to_string(i % 5) + s +
             "Producto " + std::to_string(i % 5);
        for (const Campo c : columnas) t += s + celda(filas[i].c[c].texto, sep);
        t += "\n";
    }
    const auto ruta = core::plataforma::carpeta_aplicacion() / nombre;
    pruebas::escribir_archivo(ruta, t);
    return ruta;
}

// The stored lines of the loads from `carga` on, by their index in the file.
std::map<int, std::array<std::optional<double>, CAMPOS>> guardadas(std::int64_t carga) {
    std::map<int, std::array<std::optional<double>, CAMPOS>> r;
    SQLite::Database con = pruebas::importacion::abrir();
    if (pruebas::importacion::contar("SELECT COUNT(*) FROM sqlite_master WHERE name='ventas'") == 0) return r;
    SQLite::Statement q(con,
                        "SELECT fila_origen, cantidad, precio_unitario, venta_neta, costo_total, costo_unitario "
                        "FROM ventas WHERE carga_id >= ?");
    q.bind(1, static_cast<int64_t>(carga));
    while (q.executeStep()) {
        auto& v = r[q.getColumn(0).getInt() - 2];
        for (std::size_t j = 0; j < CAMPOS; ++j)
            if (!q.getColumn(static_cast<int>(j + 1)).isNull()) v[j] = q.getColumn(static_cast<int>(j + 1)).getDouble();
    }
    return r;
}

bool igual(double a, double b) { return std::fabs(a - b) <= 0.011 + 1e-6 * std::fabs(b); }

// The lines the notices of `salida` name for column `columna`: each of its
// lines that speaks of the column ("(columna 'Cantidad')"), by the numbers
// after "línea" or "líneas" ("(líneas 9, 29, …)").
std::set<int> lineas_dichas(const std::string& salida, const std::string& columna) {
    std::set<int> r;
    static const std::regex lineas("l\u00edneas? ([0-9]+(?:, [0-9]+)*)");
    std::istringstream texto(salida);
    for (std::string linea; std::getline(texto, linea);) {
        if (linea.find("(columna '" + columna + "')") == std::string::npos) continue;
        for (auto it = std::sregex_iterator(linea.begin(), linea.end(), lineas); it != std::sregex_iterator(); ++it) {
            std::istringstream numeros((*it)[1].str());
            for (std::string n; std::getline(numeros, n, ',');) r.insert(std::stoi(n));
        }
    }
    return r;
}

// Every value the loads from `carga` stored of the columns the file writes
// is the one its line means, or is missing where the import's notices
// (`salida`) named its line for its column; a unit price may be the line's
// net sale ÷ its quantity, as read. Where anything is stored, every line is.
// Returns whether any was.
bool como_dice(const std::vector<Fila>& filas, std::int64_t carga, const std::string& que, const std::string& salida,
               const Columnas& columnas = CON_PRECIO) {
    const auto g = guardadas(carga);
    if (g.empty()) return false;
    EXPECT_EQ(g.size(), filas.size()) << que;
    std::array<std::optional<std::set<int>>, CAMPOS> dichas;
    for (const auto& [i, v] : g) {
        const Fila& f = filas.at(static_cast<std::size_t>(i));
        for (const Campo j : columnas) {
            if (!v[j]) {
                if (!dichas[j]) dichas[j] = lineas_dichas(salida, COLUMNA[j]);
                EXPECT_TRUE(dichas[j]->count(i + 2)) << que << ": línea " << i + 2 << ", " << CAMPO[j] << " ('"
                                                     << f.c[j].texto << "') guardado vacío sin decirlo\n"
                                                     << salida;
                continue;
            }
            if (igual(*v[j], f.c[j].valor)) continue;
            if (j == precio && v[cantidad] && v[neta] && *v[cantidad] != 0 && igual(*v[j], *v[neta] / *v[cantidad]) &&
                igual(*v[cantidad], f.c[cantidad].valor) && igual(*v[neta], f.c[neta].valor))
                continue;
            ADD_FAILURE() << que << ": línea " << i + 2 << ", " << CAMPO[j] << " guardado " << *v[j] << " por "
                          << f.c[j].valor << " ('" << f.c[j].texto << "')";
        }
    }
    return true;
}

// The choices a console error line names, by field, in its order:
// "--leer cantidad=punto_decimal; --leer precio_unitario=coma_decimal".
std::map<std::string, std::vector<std::string>> nombradas(const std::string& error) {
    std::map<std::string, std::vector<std::string>> r;
    static const std::regex leer("--leer ([a-z_]+)=([a-z_]+)");
    for (auto it = std::sregex_iterator(error.begin(), error.end(), leer); it != std::sregex_iterator(); ++it) {
        auto& v = r[(*it)[1]];
        if (std::find(v.begin(), v.end(), (*it)[2].str()) == v.end()) v.push_back((*it)[2]);
    }
    return r;
}

void elegir(LecturasCampo& e, const std::string& campo, const std::string& lectura) {
    if (lectura == core::calidad_datos_v3::POR_LINEA) e.elegir_por_linea(campo);
    else if (const auto l = core::calidad_datos_v3::lectura_de(lectura)) e.elegir(campo, *l);
}

// The console as the file comes, then once with each choice its error line
// names (the first named for the other fields): each stores what the file
// means or nothing. Returns the first import.
Resultado por_la_consola(const std::vector<Fila>& filas, char sep, const std::string& que,
                         const Columnas& columnas = CON_PRECIO) {
    const auto importar_con = [&](const LecturasCampo& e) {
        pruebas::nueva_carpeta_aplicacion();
        return importar(escribir_filas(filas, "ventas.csv", sep, columnas), e);
    };
    const Resultado r = importar_con({});
    if (!como_dice(filas, 1, que, r.salida, columnas)) EXPECT_NE(r.error, "") << que;
    const auto leer = nombradas(r.error);
    // The first choice it names for each field, together, store the file:
    // no error line offers a reading its lines refute.
    if (!leer.empty()) {
        LecturasCampo e;
        for (const auto& [campo, lecturas] : leer) elegir(e, campo, lecturas.front());
        const Resultado c = importar_con(e);
        EXPECT_EQ(c.error, "") << que << ", con las primeras lecturas nombradas";
        como_dice(filas, 1, que + ", con las primeras lecturas nombradas", c.salida, columnas);
    }
    for (const auto& [campo, lecturas] : leer)
        for (const std::string& lectura : lecturas) {
            LecturasCampo e;
            for (const auto& [otro, suyas] : leer) elegir(e, otro, otro == campo ? lectura : suyas.front());
            const std::string con = que + ", --leer " + campo + "=" + lectura;
            const Resultado c = importar_con(e);
            if (!como_dice(filas, 1, con, c.salida, columnas)) EXPECT_NE(c.error, "") << con;
        }
    return r;
}

// The window's road: the validation screen of the file as the window builds
// it, each of its enabled reading buttons clicked in turn (and then, on each
// screen that still waits, the first enabled one), the file validated again
// with the choices, and the commit where the screen lets it.
struct Ventana {
    app::ServiciosImportacion s = app::ServiciosImportacion::predeterminados();
    std::filesystem::path ruta;
    app::PropuestasPtr propuestas;
    app::TablaPtr datos;

    // The screen with `e`, nothing where the validation refuses the choice.
    std::optional<app::ResultadoValidacion> validar(const LecturasCampo& e) {
        try {
            return s.preparar_validacion(*datos, *propuestas, e);
        } catch (const core::plataforma::ErrorValor&) {
            return std::nullopt;
        }
    }
};

// The choice a screen's button makes, beside `e`.
LecturasCampo con_el_boton(QPushButton* b, ui::PantallaValidacionBase& p, LecturasCampo e) {
    QSignalSpy una(&p, &ui::PantallaValidacionBase::lectura_elegida);
    QSignalSpy linea(&p, &ui::PantallaValidacionBase::lectura_por_linea_elegida);
    b->click();
    if (una.count() == 1) e.elegir(una[0][0].toString().toStdString(), una[0][1].value<Lectura>());
    if (linea.count() == 1) e.elegir_por_linea(linea[0][0].toString().toStdString());
    return e;
}

std::vector<QPushButton*> habilitados(const ui::importacion::validacion::PantallaValidacion& p) {
    std::vector<QPushButton*> r;
    for (const auto* botones : {&p.botones_por_elegir, &p.botones_lectura})
        for (QPushButton* b : *botones)
            if (b->isEnabled()) r.push_back(b);
    return r;
}

// The notices a validation screen shows, one a line.
std::string avisos(const app::ResultadoValidacion& r) {
    std::string t;
    for (const std::string& a : r.resumen->avisos_lectura) t += a + "\n";
    return t;
}

// Returns the choices the screens committed with.
std::vector<LecturasCampo> por_la_ventana(const std::vector<Fila>& filas, char sep, const std::string& que,
                                          const Columnas& columnas = CON_PRECIO) {
    std::vector<LecturasCampo> guardadas_con;
    pruebas::nueva_carpeta_aplicacion();
    Ventana v;
    v.ruta = escribir_filas(filas, "ventas.csv", sep, columnas);
    v.propuestas = v.s.proponer_mapeo(*v.s.inspeccionar_archivo(v.ruta.string()));
    v.datos = v.s.leer_datos(v.ruta.string());
    const auto primera = v.validar({});
    EXPECT_TRUE(primera) << que;
    if (!primera) return guardadas_con;
    const auto guardar = [&](const app::ResultadoValidacion& r, const std::string& como, const LecturasCampo& e) {
        pruebas::nueva_carpeta_aplicacion();
        (void)v.s.importar_desde_interfaz(v.ruta.string(), "EMPRESA PRUEBA", v.propuestas, r.clasificados, r.lecturas,
                                          v.s.hash_archivo(v.ruta.string()));
        EXPECT_TRUE(como_dice(filas, 1, que + ", " + como, avisos(r), columnas)) << que << ", " << como;
        guardadas_con.push_back(e);
    };
    ui::importacion::validacion::PantallaValidacion p(*primera->resumen, {});
    if (p.boton_importar->isEnabled()) guardar(*primera, "sin elegir", {});
    const std::vector<QPushButton*> botones = habilitados(p);
    for (QPushButton* b : botones) {
        LecturasCampo e = con_el_boton(b, p, {});
        std::string como = b->text().toStdString();
        for (int vez = 0; vez < 4; ++vez) {
            const auto r = v.validar(e);
            if (!r) break;
            ui::importacion::validacion::PantallaValidacion q(*r->resumen, {});
            if (q.boton_importar->isEnabled()) {
                guardar(*r, como, e);
                break;
            }
            const auto otros = habilitados(q);
            const auto b2 = std::find_if(otros.begin(), otros.end(), [&](QPushButton* x) {
                return std::find(q.botones_por_elegir.begin(), q.botones_por_elegir.end(), x) !=
                       q.botones_por_elegir.end();
            });
            if (b2 == otros.end()) break;
            como += " y " + (*b2)->text().toStdString();
            e = con_el_boton(*b2, q, e);
        }
    }
    return guardadas_con;
}

// The company's kept reading: a load of its clean export first, then the
// file as it comes.
void por_la_empresa(const std::vector<Fila>& limpias, const std::vector<Fila>& filas, char sep, const std::string& que,
                    const Columnas& columnas = CON_PRECIO) {
    pruebas::nueva_carpeta_aplicacion();
    ASSERT_EQ(importar(escribir_filas(limpias, "antes.csv", sep, columnas), {}).error, "") << que;
    const Resultado r = importar(escribir_filas(filas, "ventas.csv", sep, columnas), {});
    if (!como_dice(filas, 2, que + ", tras una carga de la empresa", r.salida, columnas)) EXPECT_NE(r.error, "") << que;
}

// The Spanish export of the tables, 80 lines ("5", "35,29", "176,45",
// "123,52", "24,70" for its quantity, unit price, net sale, total cost and
// unit cost; one price in five of 1,000 or more, "1.234,56"), where the
// cells of the fields of `ajenas` on the first `otras` of lines 8, 28, 48 and
// 68 (of 8, 16, 24, … for more than four) are written by a point-decimal
// system with three decimals ("5.000", "34.720", "165.980", "116.186"). Every
// quantity is whole and the net sale is quantity × price. Its mirror
// (`espanol` false) is a point-decimal export ("1,234.56", "35.29") whose
// other system writes "5,000", "34,720".
std::vector<Fila> exportacion(const std::vector<Campo>& ajenas, int otras, bool espanol = true) {
    std::vector<Fila> r;
    const int paso = otras > 4 ? 8 : 20;
    for (int i = 0; i < 80; ++i) {
        const double q = 1 + i % 9, p = i % 5 == 0 ? r2(1200 + i * 3.17) : r2(10 + (i * 37 % 8000) / 100.0);
        const double n = r2(q * p), c = r2(n * 0.7), u = r2(p * 0.7);
        Fila f;
        f.c = {Celda{std::to_string(static_cast<int>(q)), q}, Celda{agrupado(p, 2, espanol), p},
               Celda{agrupado(n, 2, espanol), n}, Celda{agrupado(c, 2, espanol), c}, Celda{agrupado(u, 2, espanol), u}};
        f.ajena = i % paso == 7 && i / paso < otras;
        if (f.ajena)
            for (const Campo j : ajenas) f.c[j].texto = espanol ? punto(f.c[j].valor, 3) : coma(f.c[j].valor, 3);
        r.push_back(f);
    }
    return r;
}

// Every value of the columns the file writes stored, as the file means it.
void completas(const std::vector<Fila>& filas, const std::string& que, const std::string& salida,
               const Columnas& columnas = CON_PRECIO) {
    EXPECT_TRUE(como_dice(filas, 1, que, salida, columnas)) << que;
    for (const auto& [i, v] : guardadas(1))
        for (const Campo j : columnas) EXPECT_TRUE(v[j].has_value()) << que << ": " << i << " " << CAMPO[j];
}

std::string nombre(const std::vector<Campo>& campos) {
    std::string r;
    for (const Campo c : campos) r += (r.empty() ? "" : "+") + std::string(CAMPO[c]);
    return r;
}

class LineasLeidas : public ::testing::TestWithParam<std::vector<Campo>> {};

}  // namespace

TEST_P(LineasLeidas, CadaValorGuardadoEsElQueSuArchivoDice) {
    const std::vector<Campo> ajenas = GetParam();
    const bool cantidad_y_precio = ajenas == std::vector<Campo>{cantidad, precio};
    for (const bool espanol : {true, false}) {
        const char sep = espanol ? ';' : ',';
        const std::vector<Fila> limpias = exportacion({}, 0, espanol);
        for (const int otras : {1, 3, 4}) {
            const std::string que = nombre(ajenas) + " de otro sistema en " + std::to_string(otras) + " líneas" +
                                    (espanol ? "" : " de una exportación con punto decimal");
            const std::vector<Fila> filas = exportacion(ajenas, otras, espanol);
            const Resultado r = por_la_consola(filas, sep, que);
            // A handful of such lines is read, or told and left unread.
            if (otras < 4) EXPECT_EQ(r.error, "") << que;
            // The quantity and price of another system, read together by
            // their line as the one pair of readings its net sale admits;
            // beyond a handful the import asks, naming the choices that store
            // the file as it means.
            if (cantidad_y_precio && otras < 4) {
                pruebas::nueva_carpeta_aplicacion();
                const Resultado c = importar(escribir_filas(filas, "ventas.csv", sep), {});
                ASSERT_EQ(c.error, "") << que;
                completas(filas, que, c.salida);
            }
            if (cantidad_y_precio && otras == 4) {
                const char* suya = espanol ? "punto_decimal" : "coma_decimal";
                const char* del_archivo = espanol ? "coma_decimal" : "punto_decimal";
                const auto leer = nombradas(r.error);
                EXPECT_EQ(leer.count("cantidad") ? leer.at("cantidad").front() : "", suya) << r.error;
                EXPECT_EQ(leer.count("precio_unitario") ? leer.at("precio_unitario").front() : "", del_archivo)
                    << r.error;
                pruebas::nueva_carpeta_aplicacion();
                LecturasCampo e;
                elegir(e, "cantidad", suya);
                elegir(e, "precio_unitario", del_archivo);
                const Resultado c = importar(escribir_filas(filas, "ventas.csv", sep), e);
                ASSERT_EQ(c.error, "") << c.salida;
                completas(filas, que + ", con las lecturas nombradas", c.salida);
            }
            por_la_ventana(filas, sep, que);
            por_la_empresa(limpias, filas, sep, que);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CadaCombinacion, LineasLeidas,
                         ::testing::Values(std::vector<Campo>{cantidad}, std::vector<Campo>{precio},
                                           std::vector<Campo>{neta}, std::vector<Campo>{costo},
                                           std::vector<Campo>{cantidad, precio}, std::vector<Campo>{cantidad, neta},
                                           std::vector<Campo>{cantidad, costo}, std::vector<Campo>{precio, neta},
                                           std::vector<Campo>{precio, costo}, std::vector<Campo>{neta, costo},
                                           std::vector<Campo>{cantidad, precio, neta},
                                           std::vector<Campo>{cantidad, precio, costo},
                                           std::vector<Campo>{cantidad, neta, costo},
                                           std::vector<Campo>{precio, neta, costo}),
                         [](const ::testing::TestParamInfo<std::vector<Campo>>& p) {
                             std::string r;
                             for (const Campo c : p.param) r += (r.empty() ? "" : "_") + std::string(CAMPO[c]);
                             return r;
                         });

namespace {

// The exports of the second table.
struct Disposicion {
    const char* nombre;
    Columnas columnas;
};
const std::array<Disposicion, 3> DISPOSICIONES = {
    {{"con_precio_unitario", CON_PRECIO}, {"sin_precio_unitario", SIN_PRECIO}, {"con_costo_unitario", CON_UNITARIO}}};

class CantidadesDeOtroSistema : public ::testing::TestWithParam<std::size_t> {};

}  // namespace

// The export with its unit price, without it, and with its unit cost only,
// where 1, 3, 4 or 10 lines carry a quantity of the other system ("2.000"
// for 2 beside bare "5"), alone or with their net sale ("100.720"). Where a
// unit price or a unit cost ties it, its line reads it; where nothing does,
// no proof of the quantity column groups a whole amount, so whatever the net
// sale and cost columns prove it is not read as thousands: a handful are
// left unread and told, more make the column ask, and the reading its error
// line names, which the window offers as well, stores every quantity as the
// file means. No road names or reads the other.
TEST_P(CantidadesDeOtroSistema, NingunaSeLeePorLaConvencionDeLasOtrasColumnas) {
    const Disposicion& d = DISPOSICIONES[GetParam()];
    const bool sin_lazo = d.columnas == SIN_PRECIO;
    for (const bool espanol : {true, false}) {
        const char sep = espanol ? ';' : ',';
        const std::string suya = espanol ? "punto_decimal" : "coma_decimal";
        const std::string de_las_otras = espanol ? "coma_decimal" : "punto_decimal";
        const std::vector<Fila> limpias = exportacion({}, 0, espanol);
        for (const std::vector<Campo>& ajenas : {std::vector<Campo>{cantidad}, std::vector<Campo>{cantidad, neta}}) {
            for (const int otras : {1, 3, 4, 10}) {
                const std::string que = std::string(d.nombre) + ", " + nombre(ajenas) + " de otro sistema en " +
                                        std::to_string(otras) + " líneas" +
                                        (espanol ? "" : " de una exportación con punto decimal");
                const std::vector<Fila> filas = exportacion(ajenas, otras, espanol);
                const Resultado r = por_la_consola(filas, sep, que, d.columnas);
                const auto leer = nombradas(r.error);
                if (leer.count("cantidad")) {
                    const auto& nombradas_cantidad = leer.at("cantidad");
                    EXPECT_EQ(nombradas_cantidad.front(), suya) << que << "\n" << r.error;
                    EXPECT_EQ(std::find(nombradas_cantidad.begin(), nombradas_cantidad.end(), de_las_otras),
                              nombradas_cantidad.end())
                        << que << "\n"
                        << r.error;
                }
                const std::vector<LecturasCampo> ventana = por_la_ventana(filas, sep, que, d.columnas);
                por_la_empresa(limpias, filas, sep, que, d.columnas);
                if (!sin_lazo) continue;
                // Nothing ties them: a handful unread and told, more asked.
                EXPECT_EQ(r.error.empty(), otras < 4) << que << "\n" << r.error;
                if (otras < 4) {
                    const std::set<int> dichas = lineas_dichas(r.salida, "Cantidad");
                    for (std::size_t i = 0; i < filas.size(); ++i)
                        if (filas[i].ajena) EXPECT_TRUE(dichas.count(static_cast<int>(i) + 2)) << que << ": " << i;
                } else {
                    EXPECT_TRUE(leer.count("cantidad")) << que << "\n" << r.error;
                }
                // The reading of the quantity by its own system, as the error
                // line names it and the window offers it, stores every value.
                EXPECT_TRUE(std::any_of(ventana.begin(), ventana.end(), [&](const LecturasCampo& e) {
                    const auto it = e.find("cantidad");
                    return it != e.end() && std::string(core::calidad_datos_v3::fila(it->second).nombre) == suya;
                })) << que;
                LecturasCampo e;
                for (const auto& [campo, lecturas] : leer) elegir(e, campo, lecturas.front());
                elegir(e, "cantidad", suya);
                pruebas::nueva_carpeta_aplicacion();
                const Resultado c = importar(escribir_filas(filas, "ventas.csv", sep, d.columnas), e);
                ASSERT_EQ(c.error, "") << que << "\n" << c.salida;
                completas(filas, que + ", --leer cantidad=" + suya, c.salida, d.columnas);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CadaExportacion, CantidadesDeOtroSistema, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                             return std::string(DISPOSICIONES[p.param].nombre);
                         });

// A ";" decimal-comma export of small sales ("15,00" nets, "7,75" costs)
// with one line in twenty-five from a point-decimal system ("701.50", its
// costs "491.050"),
// where 1, 3 or 10 of the majority's lines write their small cost with a
// point ("7.749"): the cost column holds both systems and is asked, read by
// line where chosen so, in the console and by the window's "Leer por línea";
// a cost read as 7,749 on a $15 sale is a reading its line refutes, so the
// choice reads it as 7.749, and no error line offers a reading that reads it
// so.
TEST(LineasLeidasElegidas, UnCostoQueSuVentaRefutaNoSeLeeComoMiles) {
    for (const int deslices : {1, 3, 10}) {
        const std::string que = std::to_string(deslices) + " costos pequeños escritos con punto";
        std::vector<Fila> filas;
        int hechos = 0;
        for (int i = 0; i < 100; ++i) {
            const bool otra = i % 25 == 12;
            const double q = otra ? 2 + i % 5 : 1 + i % 3, p = otra ? r2(120.5 + i) : r2(5 + (i % 7) * 1.25);
            const double n = r2(q * p), c = otra ? r2(n * 0.7) : r2(7.749 + (i % 4) * 0.5);
            Fila f;
            const auto es = [](double v) { return agrupado(v, 2, true); };
            const auto en = [](double v) { return agrupado(v, 2, false); };
            f.c = {Celda{std::to_string(static_cast<int>(q)), q}, Celda{otra ? en(p) : es(p), p},
                   Celda{otra ? en(n) : es(n), n}, Celda{otra ? punto(c, 3) : es(c), c}};
            if (!otra && i % 9 == 4 && hechos < deslices) {
                const double v = 7.749 + i % 7;
                f.c[costo] = Celda{punto(v, 3), v};
                ++hechos;
            }
            f.ajena = otra;
            filas.push_back(f);
        }
        ASSERT_EQ(hechos, deslices);
        const Resultado r = por_la_consola(filas, ';', que);
        // A handful are slips its lines read; more are asked, by line too.
        if (deslices <= 3) EXPECT_EQ(r.error, "") << que;
        else EXPECT_NE(r.error.find("--leer costo_total=por_linea"), std::string::npos) << r.error;
        pruebas::nueva_carpeta_aplicacion();
        const Resultado l = importar(escribir_filas(filas, "ventas.csv", ';'), por_linea("costo_total"));
        ASSERT_EQ(l.error, "") << que << "\n" << l.salida;
        EXPECT_TRUE(como_dice(filas, 1, que + ", por línea", l.salida));
        EXPECT_EQ(l.salida.find("se leerán como miles"), std::string::npos) << que << "\n" << l.salida;
        por_la_ventana(filas, ';', que);
    }
}

// A price of a form no proof shares ("52.050" among "35,29"), on a line
// whose net sale neither of its readings makes (31 × 52.05 is a tenth of
// it, 31 × 52,050 a hundred times): the line says nothing of it, so it is
// left unread, and the net sale ÷ the quantity (520.50), which both of the
// cell's readings contradict, is not stored in its place.
TEST(LineasLeidasElegidas, UnPrecioDerivadoNoContradiceLasLecturasDeSuCelda) {
    std::vector<Fila> filas = exportacion({}, 0);
    Fila& f = filas[10];
    f.c = {Celda{"31", 31}, Celda{"52.050", std::nan("")}, Celda{"16.135,50", 16135.5}, Celda{"11.294,85", 11294.85}};
    pruebas::nueva_carpeta_aplicacion();
    const Resultado r = importar(escribir_filas(filas, "ventas.csv", ';'), {});
    ASSERT_EQ(r.error, "") << r.salida;
    EXPECT_NE(r.salida.find("no se leerá (línea 12): esa línea se guardará sin ese precio"), std::string::npos)
        << r.salida;
    EXPECT_EQ(pruebas::importacion::texto("SELECT precio_unitario FROM ventas WHERE fila_origen = 12"), "<null>");
    EXPECT_EQ(pruebas::importacion::texto("SELECT venta_neta FROM ventas WHERE fila_origen = 12"), "16135.5");
}

// A line whose two cells each read two ways make its net sale both ways:
// "26.000" from a point-decimal system (26) and "1.351", a price of 1,351
// written whole with a thousands point, a form none of its column's proofs
// ("1.234,56") shares; 26 × 1,351 and 26,000 × 1.351 both give its net sale
// "35.137". The quantity column reads its "5.000"s as thousands, as the net
// sale's decimal comma says, three of them slips their lines refute. The
// price has no reading of its own and its line cannot tell it, so neither is
// the quantity told by it: both are left unread and told, never stored as
// 26,000 units at 1.351.
TEST(LineasLeidasElegidas, UnaLineaQueCuadraDeDosManerasNoSeLeePorUnaDeEllas) {
    std::vector<Fila> filas = exportacion({cantidad}, 3);
    filas[10].c = {Celda{"26.000", 26}, Celda{"1.351", 1351}, Celda{"35.137", 35137}, Celda{"27.831,60", 27831.6}};
    const auto ruta = [&] { return escribir_filas(filas, "ventas.csv", ';'); };
    pruebas::nueva_carpeta_aplicacion();
    const Resultado r = importar(ruta(), {});
    ASSERT_EQ(r.error, "") << r.salida;
    EXPECT_TRUE(como_dice(filas, 1, "tal como viene", r.salida));
    EXPECT_NE(r.salida.find("cuadran con más de una lectura de sus valores"), std::string::npos) << r.salida;
    EXPECT_EQ(pruebas::importacion::texto("SELECT cantidad FROM ventas WHERE fila_origen = 12"), "<null>");
    // Nor by a choice of the net sale's reading for the quantity.
    pruebas::nueva_carpeta_aplicacion();
    LecturasCampo e;
    e.elegir("cantidad", Lectura::coma_decimal);
    const Resultado c = importar(ruta(), e);
    EXPECT_TRUE(como_dice(filas, 1, "con coma decimal", c.salida)) << c.error;
    por_la_ventana(filas, ';', "una línea que cuadra de dos maneras");
}

// Lines of a point-decimal system in a ";" decimal-comma export, proving
// their system in their net sale and cost ("14,769.00"): two of them write a
// quantity "9.000" and a price of 1,641 whole ("1.641"), whose other
// readings (9,000 × 1.641) make the net sale as well, three a quantity
// "27.000" beside a price "105.83". The quantity column proves nothing of
// its own; a choice of the decimal comma for it does not reach the cells
// on lines proving the point: they are read as their line, 9 and 27, and
// no error line offers a reading that reads them otherwise.
TEST(LineasLeidasElegidas, UnaEleccionNoLeeContraElSistemaQueSuLineaPrueba) {
    std::vector<Fila> filas = exportacion({}, 0);
    for (const int i : {8, 48})
        filas[static_cast<std::size_t>(i)].c = {Celda{"9.000", 9}, Celda{"1.641", 1641}, Celda{"14,769.00", 14769},
                                                Celda{"10,338.30", 10338.3}};
    for (const int i : {18, 38, 68})
        filas[static_cast<std::size_t>(i)].c = {Celda{"27.000", 27}, Celda{"105.83", 105.83},
                                                Celda{"2,857.41", 2857.41}, Celda{"2,000.19", 2000.19}};
    for (const int i : {8, 18, 38, 48, 68}) filas[static_cast<std::size_t>(i)].ajena = true;
    const Resultado r = por_la_consola(filas, ';', "cantidades de otro sistema en líneas que lo prueban");
    EXPECT_EQ(r.error.find("de líneas que prueban"), std::string::npos) << r.error;
    pruebas::nueva_carpeta_aplicacion();
    LecturasCampo e;
    e.elegir("cantidad", Lectura::coma_decimal);
    const Resultado c = importar(escribir_filas(filas, "ventas.csv", ';'), e);
    EXPECT_TRUE(como_dice(filas, 1, "con coma decimal", c.salida)) << c.error;
    por_la_ventana(filas, ';', "cantidades de otro sistema en líneas que lo prueban");
}

// The export without a unit price where 1, 3 or 4 lines come from a
// point-decimal system: their quantity "8.000", their net sale "100.720"
// (100.72 or 100,720) and their cost "70.50", which proves the point; the
// cost and the net sale keep one order only as 100.72, so those lines prove
// the point in two cells, and their quantity, which nothing of the line
// ties, is read by it: 8, not 8,000. And the mirror.
TEST(LineasLeidasElegidas, UnaLineaQuePruebaOtroSistemaLeeSuCantidadPorEl) {
    for (const bool espanol : {true, false})
        for (const int otras : {1, 3, 4}) {
            const std::string que = std::to_string(otras) + " líneas de otro sistema" +
                                    (espanol ? "" : " en una exportación con punto decimal");
            std::vector<Fila> filas = exportacion({cantidad, neta}, otras, espanol);
            for (Fila& f : filas)
                if (f.ajena) f.c[costo].texto = agrupado(f.c[costo].valor, 2, !espanol);
            const Resultado r = por_la_consola(filas, espanol ? ';' : ',', que, SIN_PRECIO);
            ASSERT_EQ(r.error, "") << que << "\n" << r.salida;
            completas(filas, que, r.salida, SIN_PRECIO);
            por_la_ventana(filas, espanol ? ';' : ',', que, SIN_PRECIO);
        }
}

namespace {

// One randomly written file of the property: its lines, its separator, and
// the choices it is imported with.
struct Azar {
    std::vector<Fila> filas;
    char sep = ';';
    LecturasCampo eleccion;
    std::string que;
    Columnas columnas = CON_PRECIO;
};

Azar al_azar(std::mt19937& g, int k) {
    std::uniform_real_distribution<double> u(0, 1);
    const auto pick = [&](int n) { return static_cast<int>(g() % static_cast<unsigned>(n)); };
    Azar a;
    const bool espanol = pick(2) == 0;  // the majority's system
    a.sep = espanol ? ';' : (pick(2) ? ',' : ';');
    const double otras = std::array<double, 3>{0, 0.04, 0.12}[static_cast<std::size_t>(pick(3))];
    const double deslices = std::array<double, 3>{0, 0.02, 0.05}[static_cast<std::size_t>(pick(3))];
    // Whether the point-decimal system writes its quantities with three
    // decimals ("5.000") in this file.
    const bool cantidad_con_decimales = pick(3) == 0;
    // How each system writes a quantity ("5", "5.000") and an amount: the
    // first "1.234,56", "731,94", or whole from 1,000 with a thousands point
    // ("1.326", meaning 1326); the second "1,234.56", "731.940".
    const auto escribe = [&](bool es, bool de_cantidad, double& v) {
        if (de_cantidad) return es || !cantidad_con_decimales ? std::to_string(static_cast<int>(v)) : punto(v, 3);
        if (es && v >= 1000 && pick(5) == 0) {
            v = std::round(v);
            const std::string t = agrupado(v, 2, true);
            return t.substr(0, t.find(','));
        }
        if (es) return agrupado(v, 2, true);
        return v < 1000 && pick(2) ? punto(v, 3) : agrupado(v, 2, false);
    };
    const int lineas = 30 + pick(31);
    for (int i = 0; i < lineas; ++i) {
        const double q = 1 + pick(30), p = r2(1 + u(g) * (pick(3) ? 300 : 2500));
        const double n = r2(q * p * (1 - 0.05 * pick(3))), c = r2(n * (0.4 + 0.5 * u(g)));
        Fila f;
        f.ajena = u(g) < otras;
        std::array<double, CAMPOS> v = {q, p, n, c, r2(c / q)};
        for (const Campo j : CON_PRECIO) {
            // Another system's line writes most of its cells its way; a
            // majority's line slips now and then.
            const bool suyo = f.ajena ? u(g) < 0.2 : u(g) >= deslices;
            const std::string t = escribe(suyo ? espanol : !espanol, j == cantidad, v[j]);
            f.c[j] = Celda{t, v[j]};
        }
        a.filas.push_back(f);
    }
    const int que_elige = pick(10);
    const auto campo = [&] { return CAMPO[CON_PRECIO[static_cast<std::size_t>(pick(4))]]; };
    // Mostly the majority's reading, as a user reading the file would choose.
    const auto lectura = [&] { return (pick(4) > 0) == espanol ? Lectura::coma_decimal : Lectura::punto_decimal; };
    if (que_elige >= 5 && que_elige < 8) a.eleccion.elegir(campo(), lectura());
    else if (que_elige == 8) a.eleccion.elegir_por_linea(campo());
    else if (que_elige == 9) a.eleccion.elegir(campo(), lectura()), a.eleccion.elegir(campo(), lectura());
    // Half the files carry no unit price: nothing ties their quantities.
    if (pick(2) == 0) {
        a.columnas = SIN_PRECIO;
        if (const auto it = a.eleccion.find("precio_unitario"); it != a.eleccion.end()) {
            const Lectura l = it->second;
            a.eleccion.erase("precio_unitario");
            a.eleccion.elegir("cantidad", l);
        }
        if (a.eleccion.por_linea.count("precio_unitario")) {
            a.eleccion.erase("precio_unitario");
            a.eleccion.elegir_por_linea("cantidad");
        }
    }
    a.que = "archivo al azar " + std::to_string(k) + (espanol ? " (coma decimal" : " (punto decimal") + ", " +
            std::to_string(lineas) + " líneas" + (a.columnas == SIN_PRECIO ? ", sin precio unitario)" : ")");
    return a;
}

}  // namespace

TEST(LineasLeidasAlAzar, NadaSeGuardaQueSuArchivoNoDiga) {
    // A wider run: DORVA_AZAR_SEMILLA and DORVA_AZAR_ARCHIVOS.
    const char* semilla = std::getenv("DORVA_AZAR_SEMILLA");
    const char* archivos = std::getenv("DORVA_AZAR_ARCHIVOS");
    std::mt19937 g(semilla ? static_cast<unsigned>(std::stoul(semilla)) : 148U);
    const int cuantos = archivos ? std::stoi(archivos) : 40;
    int guardados = 0;
    for (int k = 0; k < cuantos; ++k) {
        const Azar a = al_azar(g, k);
        pruebas::nueva_carpeta_aplicacion();
        const Resultado r = importar(escribir_filas(a.filas, "azar.csv", a.sep, a.columnas), a.eleccion);
        if (como_dice(a.filas, 1, a.que, r.salida, a.columnas)) {
            ++guardados;
            EXPECT_EQ(r.error, "") << a.que;
            continue;
        }
        EXPECT_NE(r.error, "") << a.que;
        // Asked: the choices its error line names, the first of each field's.
        const auto leer = nombradas(r.error);
        if (leer.empty()) continue;
        LecturasCampo e = a.eleccion;
        for (const auto& [campo, lecturas] : leer) elegir(e, campo, lecturas.front());
        pruebas::nueva_carpeta_aplicacion();
        const Resultado c = importar(escribir_filas(a.filas, "azar.csv", a.sep, a.columnas), e);
        // No error line offers a reading its lines refute: where the user
        // chose nothing, the readings it names store the file.
        if (a.eleccion.empty()) EXPECT_EQ(c.error, "") << a.que << "\n" << r.error;
        if (como_dice(a.filas, 1, a.que + ", con las lecturas que nombra", c.salida, a.columnas)) ++guardados;
        else EXPECT_NE(c.error, "") << a.que;
    }
    // The property speaks of stored files too.
    EXPECT_GT(guardados, 5);
}

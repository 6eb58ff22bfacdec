// How a column is read, held against what its file means through the real
// console import: a column whose proofs stand in strength on both sides is
// asked and nothing is stored; no cell is read as a thousands group that
// nothing shows; a company's loads that write their amounts from 1,000 bare
// make a later file's three-decimal points no thousands; a slip never
// outweighs the company's kept reading. Each load is compared, line by line
// or by its sums, with the values its file means.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/importacion/importador_consola.hpp"

using core::calidad_datos_v3::Lectura;
using core::calidad_datos_v3::LecturasCampo;
using namespace pruebas::importacion;

namespace {

// One line of a sales file: its date as written and as meant, and its net
// sale and total as written and as meant.
struct Linea {
    std::string fecha, dia;
    std::string neta;
    double neta_valor = 0;
    std::string total;
    double total_valor = 0;
};

// One load: its lines, the separator it is written with, the user's choices.
struct Carga {
    std::vector<Linea> lineas;
    char separador = ',';
    LecturasCampo elecciones = {};
};

std::string campo(const std::string& v, char separador) {
    return separador == ',' && v.find(',') != std::string::npos ? "\"" + v + "\"" : v;
}

std::filesystem::path escribir(const std::string& nombre, const Carga& c) {
    const auto ruta = core::plataforma::carpeta_aplicacion() / nombre;
    const std::string s(1, c.separador);
    std::string texto = "Fecha" + s + "Documento" + s + "Código Cliente" + s + "Nombre Cliente" + s +
                        "Código Producto" + s + "Descripción" + s + "Cantidad" + s + "Venta Neta" + s + "Total\n";
    for (std::size_t i = 0; i < c.lineas.size(); ++i) {
        const Linea& l = c.lineas[i];
        texto += l.fecha + s + nombre + "-" + std::to_string(i) + s + "C" + std::to_string(i % 7) + s + "Cliente " +
                 std::to_string(i % 7) + s + "P" + std::to_string(i % 5) + s + "Producto " + std::to_string(i % 5) + s +
                 "1" + s + campo(l.neta, c.separador) + s + campo(l.total, c.separador) + "\n";
    }
    pruebas::escribir_archivo(ruta, texto);
    return ruta;
}

// The console import of `ruta`: its error's text, "" when it stored.
std::string importar(const std::filesystem::path& ruta, const LecturasCampo& elecciones) {
    std::FILE* nada = std::tmpfile();
    core::plataforma::redirigir_imprimir(nada);
    std::string error;
    try {
        core::importador::importar_archivo(ruta, "EMPRESA PRUEBA", elecciones);
    } catch (const std::exception& e) {
        error = e.what();
    }
    core::plataforma::redirigir_imprimir(nullptr);
    std::fclose(nada);
    return error;
}

std::string dos_cifras(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A day of 2017 by its month and day, as meant and as written each way.
struct Dia {
    int mes, dia;
    std::string iso() const { return "2017-" + dos_cifras(mes) + "-" + dos_cifras(dia); }
    std::string dia_primero() const { return dos_cifras(dia) + "/" + dos_cifras(mes) + "/2017"; }
    std::string mes_primero() const { return dos_cifras(mes) + "/" + dos_cifras(dia) + "/2017"; }
};

// An amount as a decimal-point text with `decimales` digits, and the same with a decimal comma.
std::string con_punto(double v, int decimales) { return core::plataforma::fijo(v, decimales); }
std::string con_coma(double v, int decimales) {
    std::string t = con_punto(v, decimales);
    for (char& c : t)
        if (c == '.') c = ',';
    return t;
}

Linea linea(const std::string& fecha, const std::string& dia, const std::string& neta, double valor) {
    return {fecha, dia, neta, valor, neta, valor};
}

}  // namespace

TEST(LecturasImportadas, CadaCargaGuardaLoQueSuArchivoDiceONadaSiLaEvidenciaNoEsUna) {
    struct Caso {
        const char* que;
        std::vector<Carga> cargas;  // the earlier ones are stored as they stand; the last is checked
        std::string error;          // a part of the last load's refusal ("" where it stores)
        bool por_lineas = false;    // compare each line's stored day; else the sums
        std::string leer_luego;     // a refused load imported again with this choice ...
        LecturasCampo eleccion = {};
    };
    std::vector<Caso> casos;

    // Three systems' dates pasted together: a third ISO, a third day first,
    // a third month first. Either order leaves a third of the ambiguous
    // dates on another day: asked, and a choice is then obeyed.
    {
        Carga c;
        for (int i = 0; i < 300; ++i) {
            const Dia d{1 + i % 12, 1 + (i * 7) % 28};
            const std::string escrita = i % 3 == 0 ? d.iso() : i % 3 == 1 ? d.dia_primero() : d.mes_primero();
            c.lineas.push_back(linea(escrita, d.iso(), "100", 100));
        }
        casos.push_back({"fechas en tres formas, dos órdenes casi por mitad",
                         {c},
                         "--leer fecha=dia_primero o --leer fecha=mes_primero"});
    }
    // A point-decimal column that writes its amounts from 1,000 bare
    // ("1706.5"): no comma of it groups thousands, at any share, and a choice
    // of the point reads them as decimals too.
    const auto punto_con_comas = [](int comas) {
        Carga c;
        for (int i = 0; i < 200; ++i) {
            const Dia d{3, 1 + i % 28};
            if (i % (200 / comas) == 3) {
                const double v = 22.368 + i;
                c.lineas.push_back(linea(d.iso(), d.iso(), con_coma(v, 3), v));
            } else if (i % 4 == 0) {
                const double v = 1706.5 + i;
                c.lineas.push_back(linea(d.iso(), d.iso(), con_punto(v, 1), v));
            } else {
                const double v = 261.96 + i;
                c.lineas.push_back(linea(d.iso(), d.iso(), con_punto(v, 2), v));
            }
        }
        return c;
    };
    casos.push_back({"punto decimal, miles sin marca, cinco importes con coma", {punto_con_comas(5)}, ""});
    casos.push_back({"punto decimal, miles sin marca, 4 % de importes con coma", {punto_con_comas(7)}, ""});
    {
        Carga c = punto_con_comas(40);
        c.elecciones = {{"venta_neta", Lectura::punto_decimal}};
        casos.push_back({"punto decimal elegido, 20 % de importes con coma", {c}, ""});
    }
    // A ";" file of decimal commas, its amounts from 1,000 bare ("2573,82"),
    // with a block of lines from another system written with points: 3.5 %
    // and 5 % of the column, a few against the rest, read by their decimals.
    const auto coma_con_bloque = [](int bloque) {
        Carga c;
        c.separador = ';';
        for (int i = 0; i < 200; ++i) {
            const Dia d{4, 1 + i % 28};
            const bool punto = i >= 100 && i < 100 + bloque;
            const bool tres = i % 3 == 0;  // "109.522": read either way
            const double v = punto ? (tres ? 9.522 + i : 12.5 + i) : tres ? 2573.82 + i : 261.96 + i;
            const std::string t = punto ? con_punto(v, tres ? 3 : 2) : con_coma(v, 2);
            c.lineas.push_back(linea(d.iso(), d.iso(), t, v));
        }
        return c;
    };
    casos.push_back({"coma decimal con un 3.5 % de líneas con punto", {coma_con_bloque(7)}, ""});
    casos.push_back({"coma decimal con un 5 % de líneas con punto", {coma_con_bloque(10)}, ""});
    // A company whose first load writes decimal commas and its amounts from
    // 1,000 bare, then a file of three-decimal points all under 1,000 and
    // nothing proving either mark: the company's reading would make them
    // thousands it does not write, so the file is asked, and only the point
    // is offered (no line shows them thousands, and a choice reads nothing
    // else); the point chosen for the net sale reads the total too.
    {
        Carga primera;
        primera.separador = ';';
        for (int i = 0; i < 40; ++i) {
            const Dia d{5, 1 + i % 28};
            const double v = i % 2 ? 2573.82 + i : 261.96 + i;
            primera.lineas.push_back(linea(d.iso(), d.iso(), con_coma(v, 2), v));
        }
        Carga segunda;
        for (int i = 0; i < 60; ++i) {
            const Dia d{6, 1 + i % 28};
            const double v = 12.375 + i * 3;
            Linea l = linea(d.iso(), d.iso(), con_punto(v, 3), v);
            l.total_valor = v * 1.16;
            l.total = con_punto(std::nearbyint(l.total_valor * 1000) / 1000, 3);
            l.total_valor = std::nearbyint(l.total_valor * 1000) / 1000;
            segunda.lineas.push_back(l);
        }
        casos.push_back({"empresa de coma decimal, luego puntos con tres decimales bajo 1,000",
                         {primera, segunda},
                         "admiten dos lecturas y su evidencia no es una (ver los avisos): elígelas al importar con "
                         "--leer venta_neta=punto_decimal; ",
                         false,
                         "venta_neta=punto_decimal",
                         {{"venta_neta", Lectura::punto_decimal}}});
    }
    // A slip against the company's kept order is read by its only order,
    // and the rest by the kept one.
    const auto con_desliz = [](bool mes_primero) {
        Carga primera;
        for (int d = 13; d <= 28; ++d) {
            const Dia dia{11, d};
            primera.lineas.push_back(linea(mes_primero ? dia.mes_primero() : dia.dia_primero(), dia.iso(), "10", 10));
        }
        Carga segunda;
        for (int k = 0; k < 20; ++k)
            for (int d = 1; d <= 12; ++d) {
                const Dia dia{12, d};
                segunda.lineas.push_back(
                    linea(mes_primero ? dia.mes_primero() : dia.dia_primero(), dia.iso(), "10", 10));
            }
        const Dia trece{12, 13};
        segunda.lineas.push_back(linea(mes_primero ? trece.dia_primero() : trece.mes_primero(), trece.iso(), "10", 10));
        return std::vector<Carga>{primera, segunda};
    };
    casos.push_back({"empresa con el mes primero y un '13/12/2017'", con_desliz(true), "", true});
    casos.push_back({"empresa con el día primero y un '12/13/2017'", con_desliz(false), "", true});

    for (const auto& c : casos) {
        pruebas::nueva_carpeta_aplicacion();
        std::filesystem::path ultima;
        std::string error;
        std::int64_t antes = 0;
        for (std::size_t j = 0; j < c.cargas.size(); ++j) {
            ultima = escribir("carga" + std::to_string(j) + ".csv", c.cargas[j]);
            if (j > 0) antes = contar("SELECT COUNT(*) FROM ventas");
            error = importar(ultima, c.cargas[j].elecciones);
            if (j + 1 < c.cargas.size()) ASSERT_EQ(error, "") << c.que;
        }
        const Carga& carga = c.cargas.back();
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.que << "\n" << error;
            EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), antes) << c.que;
            if (c.leer_luego.empty()) continue;
            error = importar(ultima, c.eleccion);
        }
        ASSERT_EQ(error, "") << c.que << error;
        const std::string de_la_carga = " FROM ventas WHERE carga_id=(SELECT MAX(carga_id) FROM cargas)";
        ASSERT_EQ(contar("SELECT COUNT(*)" + de_la_carga), static_cast<std::int64_t>(carga.lineas.size())) << c.que;
        if (c.por_lineas) {
            std::vector<std::string> esperadas, guardadas;
            for (const Linea& l : carga.lineas) esperadas.push_back(l.dia);
            const auto t = texto("SELECT GROUP_CONCAT(substr(fecha,1,10), ',') FROM (SELECT fecha" + de_la_carga +
                                 " ORDER BY fila_origen)");
            std::string e;
            for (const auto& d : esperadas) e += (e.empty() ? "" : ",") + d;
            EXPECT_EQ(t, e) << c.que;
            continue;
        }
        double neta = 0, total = 0;
        for (const Linea& l : carga.lineas) neta += l.neta_valor, total += l.total_valor;
        EXPECT_EQ(texto("SELECT printf('%.3f', SUM(venta_neta))" + de_la_carga), core::plataforma::fijo(neta, 3))
            << c.que;
        EXPECT_EQ(texto("SELECT printf('%.3f', SUM(venta_con_impuestos))" + de_la_carga),
                  core::plataforma::fijo(total, 3))
            << c.que;
    }
}

// What a load keeps for the company says whether it groups thousands: the
// commas of a company that writes "2573,82" group none, and a load that
// shows nothing either way keeps what an earlier one showed.
TEST(LecturasImportadas, LaLecturaGuardadaDiceSiLaEmpresaAgrupaMiles) {
    pruebas::nueva_carpeta_aplicacion();
    Carga coma;
    coma.separador = ';';
    for (int i = 0; i < 10; ++i)
        coma.lineas.push_back(
            linea("2017-05-0" + std::to_string(1 + i % 9), "", con_coma(i % 2 ? 2573.82 : 261.96, 2), 0));
    ASSERT_EQ(importar(escribir("a.csv", coma), {}), "");
    const std::string agrupa =
        "SELECT lectura || '|' || IFNULL(agrupa_miles, '-') FROM lecturas_empresa "
        "WHERE campo='venta_neta'";
    EXPECT_EQ(texto(agrupa), "coma_decimal|0");
    Carga sin_miles;
    sin_miles.separador = ';';
    for (int i = 0; i < 10; ++i)
        sin_miles.lineas.push_back(linea("2017-06-0" + std::to_string(1 + i % 9), "", con_coma(12.5 + i, 2), 0));
    ASSERT_EQ(importar(escribir("b.csv", sin_miles), {}), "");
    EXPECT_EQ(texto(agrupa), "coma_decimal|0");
    Carga agrupados;
    agrupados.separador = ';';
    for (int i = 0; i < 10; ++i)
        agrupados.lineas.push_back(
            linea("2017-07-0" + std::to_string(1 + i % 9), "", "1.234,5" + std::to_string(i), 0));
    ASSERT_EQ(importar(escribir("c.csv", agrupados), {}), "");
    EXPECT_EQ(texto(agrupa), "coma_decimal|1");
}

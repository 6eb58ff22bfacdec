#pragma once
// Test support: small sales files whose amounts are written the ways real
// systems write them, each with what it means, imported through the
// console's own import, with its printed lines and its error.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/importacion/importador_consola.hpp"

namespace pruebas::importes {

// One amount as written and as meant (NaN: its line stores none).
struct Importe {
    std::string texto;
    double valor = 0;
};

// One line of a file: its date as written and as meant, its unit price, net
// sale and unit cost.
struct Linea {
    std::string fecha, dia;
    Importe precio, neta, costo;
};

struct Archivo {
    std::vector<Linea> lineas;
    char separador = ',';
};

inline std::string celda(const std::string& v, char separador) {
    return v.find(separador) != std::string::npos ? "\"" + v + "\"" : v;
}

inline std::filesystem::path escribir(const Archivo& a, const std::string& nombre = "ventas.csv") {
    const auto ruta = core::plataforma::carpeta_aplicacion() / nombre;
    const std::string s(1, a.separador);
    std::string texto = "Fecha" + s + "Documento" + s + "Código Cliente" + s + "Nombre Cliente" + s +
                        "Código Producto" + s + "Descripción" + s + "Cantidad" + s + "Precio Unitario" + s +
                        "Venta Neta" + s + "Costo Unitario\n";
    for (std::size_t i = 0; i < a.lineas.size(); ++i) {
        const Linea& l = a.lineas[i];
        texto += l.fecha + s + nombre.substr(0, 1) + "-" + std::to_string(i) + s + "C" + std::to_string(i % 7) + s +
                 "Cliente " + std::to_string(i % 7) + s + "P" + std::to_string(i % 5) + s + "Producto " +
                 std::to_string(i % 5) + s + "1" + s + celda(l.precio.texto, a.separador) + s +
                 celda(l.neta.texto, a.separador) + s + celda(l.costo.texto, a.separador) + "\n";
    }
    pruebas::escribir_archivo(ruta, texto);
    return ruta;
}

// The console import: its printed lines and its error ("" where it stored).
struct Resultado {
    std::string salida, error;
};
inline Resultado importar(const std::filesystem::path& ruta, const core::calidad_datos_v3::LecturasCampo& elecciones) {
    std::FILE* f = std::tmpfile();
    core::plataforma::redirigir_imprimir(f);
    Resultado r;
    try {
        core::importador::importar_archivo(ruta, "EMPRESA PRUEBA", elecciones);
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    core::plataforma::redirigir_imprimir(nullptr);
    std::rewind(f);
    char b[4096];
    for (std::size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) r.salida.append(b, n);
    std::fclose(f);
    return r;
}

inline std::string dos(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
inline std::string iso(int mes, int dia) { return "2017-" + dos(mes) + "-" + dos(dia); }
inline std::string dia_primero(int mes, int dia) { return dos(dia) + "/" + dos(mes) + "/2017"; }
inline std::string mes_primero(int mes, int dia) { return dos(mes) + "/" + dos(dia) + "/2017"; }

// An amount with a decimal point ("317.845"), with a decimal comma, grouped
// in English ("1,039.815") or in Spanish style ("1.706,18").
inline std::string punto(double v, int d) { return core::plataforma::fijo(v, d); }
inline std::string coma(double v, int d) {
    std::string t = punto(v, d);
    for (char& c : t)
        if (c == '.') c = ',';
    return t;
}
inline std::string agrupado(double v, int d, bool espanol) {
    const std::string t = punto(v, d);
    const std::size_t p = t.find('.');
    const std::string entera = t.substr(0, p);
    std::string r;
    for (std::size_t i = 0; i < entera.size(); ++i) {
        if (i > 0 && (entera.size() - i) % 3 == 0) r += espanol ? '.' : ',';
        r += entera[i];
    }
    return r + (espanol ? ',' : '.') + t.substr(p + 1);
}

inline Importe imp(std::string t, double v) { return {std::move(t), v}; }
// An amount in Spanish style with its two decimals ("1.706,18", "706,18").
inline Importe es(double v) {
    v = std::round(v * 100) / 100;
    return imp(agrupado(v, 2, true), v);
}

inline double suma(const Archivo& a, Importe Linea::*campo) {
    double s = 0;
    for (const Linea& l : a.lineas)
        if (!std::isnan((l.*campo).valor)) s += (l.*campo).valor;
    return s;
}

// A ";" file in Spanish style, every amount with its comma ("1.706,18",
// "706,18"), where `otras` lines come from a system writing its amounts,
// all under 1,000, with a point and three decimals ("731.940"); with
// `prueban`, their price is written with two decimals ("261.96"), which
// proves their system.
inline Archivo espanol(int otras, bool prueban) {
    Archivo a;
    a.separador = ';';
    int hechas = 0;
    for (int i = 0; i < 120; ++i) {
        Linea l;
        l.fecha = l.dia = iso(5, 1 + i % 28);
        if (i % 12 == 7 && hechas < otras) {
            ++hechas;
            const double p = 261.96 + i, n = 731.94 + i, c = 431.25 + i;
            l.precio = prueban ? imp(punto(p, 2), p) : imp(punto(p, 3), p);
            l.neta = imp(punto(n, 3), n);
            l.costo = imp(punto(c, 3), c);
        } else {
            const double p = i % 2 ? 1706.18 + i : 706.18 + i, n = p * 1.5, c = p * 0.75;
            l.precio = imp(agrupado(p, 2, true), p);
            l.neta = imp(agrupado(std::round(n * 100) / 100, 2, true), std::round(n * 100) / 100);
            l.costo = imp(agrupado(std::round(c * 100) / 100, 2, true), std::round(c * 100) / 100);
        }
        a.lineas.push_back(l);
    }
    return a;
}

// A file's choices: one reading for a field, or a field read by its lines.
inline core::calidad_datos_v3::LecturasCampo elegida(const char* campo, core::calidad_datos_v3::Lectura l) {
    core::calidad_datos_v3::LecturasCampo e;
    e.elegir(campo, l);
    return e;
}
inline core::calidad_datos_v3::LecturasCampo por_linea(const char* campo) {
    core::calidad_datos_v3::LecturasCampo e;
    e.elegir_por_linea(campo);
    return e;
}

// Whether nothing of a refused file's lines was stored: `antes` lines were
// stored before it.
inline bool nada_guardado(std::int64_t antes = 0) {
    using pruebas::importacion::contar;
    const bool hay = contar("SELECT COUNT(*) FROM sqlite_master WHERE name='ventas'") > 0;
    return (hay ? contar("SELECT COUNT(*) FROM ventas") : 0) == antes;
}

// The stored sums of unit price, net sale and unit cost, against the file's
// meaning, as "precio|neta|costo" with three decimals.
inline std::string sumas_guardadas() {
    return pruebas::importacion::texto(
        "SELECT printf('%.3f|%.3f|%.3f', SUM(precio_unitario), SUM(venta_neta), SUM(costo_unitario)) FROM ventas");
}
inline std::string sumas_del_archivo(const std::vector<const Archivo*>& archivos) {
    double p = 0, n = 0, c = 0;
    for (const Archivo* a : archivos)
        p += suma(*a, &Linea::precio), n += suma(*a, &Linea::neta), c += suma(*a, &Linea::costo);
    return core::plataforma::fijo(p, 3) + "|" + core::plataforma::fijo(n, 3) + "|" + core::plataforma::fijo(c, 3);
}

}  // namespace pruebas::importes

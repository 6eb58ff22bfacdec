// The lines' copy beside the store: a read through it gives what a whole read
// gives, and it is used only while it provably describes the store's lines.
#include <gtest/gtest.h>

#include <SQLiteCpp/Backup.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/motores/comun/contexto_analisis.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/motores/comun/historial_prueba.hpp"
#include "core/motores/comun/lineas_guardadas.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/plataforma/tabla_json.hpp"
#include "core/almacen/revision_ventas.hpp"
#include "core/servicios/reglas/clasificacion_comercial_ventas.hpp"
#include "soporte/entorno.hpp"

using core::motores::LineasSinFiltrar;
using historial_prueba::Historial;
namespace lg = core::motores::lineas_guardadas;

namespace {

const std::string MARCA = core::servicios::clasificacion_comercial_ventas_v1::clausula_venta_real_sin_bonificacion();

std::filesystem::path copia() { return lg::ruta(core::database::DB_PATH()); }

// What a caller sees of one read: every line's mark, day and client, and the
// engine lines it gives (the company has no operational base: all of them).
struct Leidas {
    bool desde_copia = false;
    std::size_t de_sqlite = 0;
    std::vector<bool> marcas;
    std::vector<std::optional<std::string>> dias;
    std::vector<std::optional<std::int64_t>> clientes;
    std::string lineas;
};

Leidas leer(SQLite::Database& con, std::int64_t empresa = 1, const std::string& marca = MARCA) {
    auto l = LineasSinFiltrar::leer(con, empresa, marca);
    Leidas r;
    EXPECT_TRUE(l.has_value());
    if (!l) return r;
    r.desde_copia = l->desde_copia();
    r.de_sqlite = l->leidas_de_sqlite();
    for (std::size_t i = 0; i < l->filas(); ++i) {
        r.marcas.push_back(l->marcada(i));
        r.dias.push_back(l->dia(i) ? std::optional<std::string>(*l->dia(i)) : std::nullopt);
        r.clientes.push_back(l->cliente(i));
    }
    const auto ctx = l->contexto(con, std::nullopt);
    r.lineas = core::plataforma::tabla_a_json_split(ctx->lineas());
    // Codes as a read of only those lines gives them (what the engines group by).
    for (const auto& n : ctx->lineas().nombres()) {
        if (ctx->lineas().tipo(n) != core::plataforma::TipoColumna::texto) continue;
        const auto& t = ctx->lineas().columna(n).textos();
        r.lineas += "|" + n;
        for (const auto k : t.codigos) r.lineas += "," + std::to_string(k);
    }
    return r;
}

Leidas leer(Historial& h, std::int64_t empresa = 1, const std::string& marca = MARCA) {
    return leer(h.con(), empresa, marca);
}

// The files of the copy (the whole copy and its segments).
std::vector<std::filesystem::path> archivos_de_copia() {
    std::vector<std::filesystem::path> r;
    const std::string prefijo = copia().filename().string();
    for (const auto& e : std::filesystem::directory_iterator(core::database::DATA_DIR()))
        if (e.path().filename().string().rfind(prefijo, 0) == 0) r.push_back(e.path());
    return r;
}

// The same lines read whole, the copy's files set aside for it and put back.
Leidas leer_entera(SQLite::Database& con, std::int64_t empresa = 1, const std::string& marca = MARCA) {
    const auto aparte = core::database::DATA_DIR() / "aparte";
    std::filesystem::create_directories(aparte);
    for (const auto& a : archivos_de_copia()) std::filesystem::rename(a, aparte / a.filename());
    Leidas r = leer(con, empresa, marca);
    EXPECT_FALSE(r.desde_copia);
    for (const auto& a : archivos_de_copia()) std::filesystem::remove(a);
    for (const auto& e : std::filesystem::directory_iterator(aparte))
        std::filesystem::rename(e.path(), core::database::DATA_DIR() / e.path().filename());
    return r;
}

Leidas leer_entera(Historial& h, std::int64_t empresa = 1, const std::string& marca = MARCA) {
    return leer_entera(h.con(), empresa, marca);
}

void iguales(const Leidas& a, const Leidas& b, const std::string& caso) {
    EXPECT_EQ(a.marcas, b.marcas) << caso;
    EXPECT_EQ(a.dias, b.dias) << caso;
    EXPECT_EQ(a.clientes, b.clientes) << caso;
    EXPECT_EQ(a.lineas, b.lineas) << caso;
}

void linea_completa(Historial& h, std::int64_t empresa, const char* fecha, std::int64_t cliente, const char* vendedor,
                    const char* estado, double cantidad, double neta) {
    SQLite::Statement st(h.con(),
                         "INSERT INTO ventas (empresa_id, carga_id, fecha, documento, tratamiento_movimiento, "
                         "cliente_id_orbel, producto_id_orbel, vendedor, estado_documento, cantidad, venta_neta, "
                         "costo_total) VALUES (?, ?, ?, ?, 'VENTA', ?, 10, ?, ?, ?, ?, NULL)");
    st.bind(1, empresa);
    st.bind(2, empresa);
    st.bind(3, fecha);
    st.bind(4, std::string("D-") + fecha);
    st.bind(5, cliente);
    if (vendedor) st.bind(6, vendedor);
    else st.bind(6);
    if (estado) st.bind(7, estado);
    else st.bind(7);
    st.bind(8, cantidad);
    st.bind(9, neta);
    st.exec();
}

// The planner's statistics of a large store of one company (what the import
// leaves): its lines are read by a plain scan, in the order of their ids.
void estadisticas_de_almacen_grande(Historial& h) {
    h.con().exec("ANALYZE ventas");
    h.con().exec(
        "DELETE FROM sqlite_stat1 WHERE tbl = 'ventas'; INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES "
        "('ventas', 'idx_ventas_empresa_fecha', '969928 969928 792'), "
        "('ventas', 'idx_ventas_documento', '969928 969928 4'), "
        "('ventas', 'idx_ventas_cliente', '969928 194'), ('ventas', 'idx_ventas_producto', '969928 194'), "
        "('ventas', 'idx_ventas_linea', '969928 969928 792 1 1'); ANALYZE sqlite_schema");
}

// Two companies whose lines interleave; missing texts, unusual dates (date()
// gives NULL or another day), a cancelled document, a bonus line.
void historial(Historial& h) {
    h.cliente(1, "C1");
    h.cliente(2, "C2");
    h.cliente(3, "Otra", 2);
    h.producto(10, "P10");
    linea_completa(h, 1, "2024-01-05", 1, "Ana", nullptr, 1, 10);
    linea_completa(h, 1, "2024-01-05", 2, nullptr, "ANULADA", 2, 20);
    linea_completa(h, 2, "2024-01-06", 3, "Otro", nullptr, 1, 5);
    linea_completa(h, 1, "2024-02-30", 1, "Bea", nullptr, 3, 30);
    linea_completa(h, 1, "05/02/2024", 2, "Ana", nullptr, 1, 0);
    linea_completa(h, 1, "2024-02-01 08:30:00", 1, "Ana", nullptr, -1, 40);
    h.con().exec(
        "INSERT INTO ventas_clasificacion_comercial (venta_id, empresa_id, clasificacion) VALUES "
        "(2, 1, 'POSIBLE_BONIFICACION')");
    estadisticas_de_almacen_grande(h);
}

// Between a first read (which writes the copy) and a second, the store
// changes: the second read uses the copy only where it still describes the
// lines, and gives what a whole read gives in every case.
TEST(LineasGuardadas, UnaLecturaConLaCopiaEsLaDeUnaLecturaEnteraYSoloSeUsaSiEsVigente) {
    struct Caso {
        const char* nombre;
        std::function<void(Historial&)> cambio;
        bool con_copia;
        std::size_t de_sqlite;  // lines read from SQLite by the second read
    };
    const auto sql = [](const char* s) { return [s](Historial& h) { h.con().exec(s); }; };
    const std::vector<Caso> casos{
        {"sin cambios", {}, true, 0},
        {"líneas nuevas con textos y días nuevos",
         [](Historial& h) {
             linea_completa(h, 1, "2024-03-01", 2, "Carla", nullptr, 1, 15);
             linea_completa(h, 2, "2024-03-01", 3, "Otro", nullptr, 1, 5);
             linea_completa(h, 1, "2024-03-02", 1, nullptr, "CANCELADO", 1, 25);
             linea_completa(h, 1, "2024-01-05", 2, "Ana", nullptr, 1, 5);
         },
         true, 3},
        {"bonificación nueva y otra que deja de serlo",
         sql("DELETE FROM ventas_clasificacion_comercial; INSERT INTO ventas_clasificacion_comercial "
             "(venta_id, empresa_id, clasificacion) VALUES (4, 1, 'BONIFICACION_CONFIRMADA')"),
         true, 0},
        {"línea cambiada", sql("UPDATE ventas SET venta_neta = 99 WHERE venta_id = 4"), false, 5},
        {"línea borrada", sql("DELETE FROM ventas WHERE venta_id = 5"), false, 4},
        // Another program's INSERT OR REPLACE: its removal of the old line
        // fires no trigger, the count and the highest id stay.
        {"línea reescrita con INSERT OR REPLACE",
         sql("CREATE TEMP TABLE t AS SELECT * FROM ventas WHERE venta_id = 4; UPDATE t SET venta_neta = 99; "
             "INSERT OR REPLACE INTO ventas SELECT * FROM t; DROP TABLE t"),
         false, 5},
        {"empresa de la demo borrada", sql("DELETE FROM ventas WHERE empresa_id = 2"), false, 5},
        {"borrada a mano sin disparadores, que se reponen después",
         [](Historial& h) {
             h.con().exec("DROP TRIGGER ventas_revision_al_borrar; DELETE FROM ventas WHERE venta_id = 1");
             core::database::crear_tablas_base(h.con());
         },
         false, 4},
        {"borrada sin disparadores, que se reponen tal cual",
         [](Historial& h) {
             h.con().exec(
                 "DROP TRIGGER ventas_revision_al_borrar; DELETE FROM ventas WHERE venta_id = 1; "
                 "CREATE TRIGGER ventas_revision_al_borrar AFTER DELETE ON ventas "
                 "BEGIN UPDATE ventas_revision SET revision = random(); END");
         },
         false, 4},
        {"sin disparadores", sql("DROP TRIGGER ventas_revision_al_cambiar"), false, 5},
        {"otro almacén en la misma ruta", sql("UPDATE ventas_revision SET identidad = 'otra'"), false, 5},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Historial h;
        historial(h);
        const Leidas primera = leer(h);
        EXPECT_FALSE(primera.desde_copia);
        EXPECT_EQ(primera.marcas.size(), 4u);  // the bonus line is left out
        ASSERT_TRUE(std::filesystem::exists(copia()));
        if (c.cambio) c.cambio(h);
        const Leidas segunda = leer(h);
        EXPECT_EQ(segunda.desde_copia, c.con_copia);
        EXPECT_EQ(segunda.de_sqlite, c.de_sqlite);
        iguales(segunda, leer_entera(h), c.nombre);
        // The copy written by the second read serves the third one whole.
        const Leidas tercera = leer(h);
        EXPECT_EQ(tercera.desde_copia, std::string(c.nombre) != "sin disparadores");
        EXPECT_EQ(tercera.de_sqlite, tercera.desde_copia ? 0u : c.de_sqlite);
        iguales(tercera, segunda, c.nombre);
    }
}

// An older copy of the store put back (its lines are a prefix of those the
// copy describes), another company, another mark: none is read from the copy.
TEST(LineasGuardadas, UnAlmacenRestauradoOtraEmpresaUOtraMarcaNoUsanLaCopia) {
    Historial h;
    historial(h);
    const auto viejo = core::database::DATA_DIR() / "viejo.db";
    h.con().exec("VACUUM INTO '" + viejo.string() + "'");
    linea_completa(h, 1, "2024-03-01", 2, "Carla", nullptr, 1, 15);
    EXPECT_FALSE(leer(h).desde_copia);
    EXPECT_TRUE(leer(h).desde_copia);
    {
        SQLite::Database origen(viejo.string());
        SQLite::Backup restaurar(h.con(), origen);
        restaurar.executeStep();
    }
    const Leidas restaurado = leer(h);
    EXPECT_FALSE(restaurado.desde_copia);
    EXPECT_EQ(restaurado.marcas.size(), 4u);
    iguales(restaurado, leer_entera(h), "restaurado");

    EXPECT_TRUE(leer(h).desde_copia);
    const Leidas otra = leer(h, 2);
    EXPECT_FALSE(otra.desde_copia);
    EXPECT_EQ(otra.clientes, (std::vector<std::optional<std::int64_t>>{3}));
    const Leidas marca = leer(h, 2, "v.venta_neta > 4");
    EXPECT_FALSE(marca.desde_copia);
    EXPECT_EQ(marca.marcas, std::vector<bool>{true});
}

// A copy that is torn, foreign, of the store but altered, or empty is refused
// without an error and written again by the read.
TEST(LineasGuardadas, UnaCopiaRotaOAjenaSeIgnoraYSeEscribeDeNuevo) {
    struct Caso {
        const char* nombre;
        std::function<void(std::string&)> danar;
    };
    const std::vector<Caso> casos{
        {"cortada", [](std::string& b) { b.resize(b.size() / 2); }},
        {"sin la suma", [](std::string& b) { b.resize(b.size() - 8); }},
        {"un byte cambiado", [](std::string& b) { b[b.size() / 2] ^= 0x10; }},
        {"bytes de más", [](std::string& b) { b += "x"; }},
        {"vacía", [](std::string& b) { b.clear(); }},
        {"ajena", [](std::string& b) { b = "SQLite format 3" + std::string(200, '\xff'); }},
        {"otra versión", [](std::string& b) { b[8] = 7; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Historial h;
        historial(h);
        const Leidas entera = leer(h);
        std::string bytes = pruebas::leer_archivo(copia());
        ASSERT_GT(bytes.size(), 100u);
        c.danar(bytes);
        std::ofstream(copia(), std::ios::binary | std::ios::trunc) << bytes;
        const Leidas tras_dano = leer(h);
        EXPECT_FALSE(tras_dano.desde_copia);
        iguales(tras_dano, entera, c.nombre);
        EXPECT_TRUE(leer(h).desde_copia);  // written again
    }
    // A folder where the copy should be: the read goes on without one.
    Historial h;
    historial(h);
    std::filesystem::create_directories(copia());
    const Leidas sin_copia = leer(h);
    EXPECT_FALSE(leer(h).desde_copia);
    EXPECT_EQ(sin_copia.marcas.size(), 4u);
}

// A store fed by real loads: a month, its copy read, then the next month and
// whatever the case does to the store or the copy. The analysis' read that
// follows gives what a whole read of the store gives, and uses the copy only
// where it still describes the store's lines: never a copy written from
// another file of the store whose lines reuse the same ids (an older file put
// back and loaded again, a sibling folder), nor one torn, altered, of
// another store or older than an edit made in sqlite3.
namespace cargas {

namespace pi = pruebas::importacion;

const std::vector<std::string> NOVIEMBRE{"2017-11-03,F-1,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116",
                                         "2017-11-10,F-2,Factura,Vigente,C2,Beto,V1,A2,Té,1,50,58",
                                         "2017-11-20,F-3,Factura,Vigente,C1,Ana,V2,A2,Té,3,90,104.4"};
const std::vector<std::string> DICIEMBRE{"2017-12-04,F-4,Factura,Vigente,C1,Ana,V1,A1,Café,1,40,46.4",
                                         "2017-12-11,F-5,Factura,Vigente,C2,Beto,V1,A1,Café,2,80,92.8",
                                         "2017-12-19,F-6,Factura,Vigente,C3,Caro,V2,A2,Té,1,30,34.8"};
// The same December exported again with its amounts corrected (x3).
const std::vector<std::string> DICIEMBRE_CORREGIDO{"2017-12-04,F-4,Factura,Vigente,C1,Ana,V1,A1,Café,1,120,139.2",
                                                   "2017-12-11,F-5,Factura,Vigente,C2,Beto,V1,A1,Café,2,240,278.4",
                                                   "2017-12-19,F-6,Factura,Vigente,C3,Caro,V2,A2,Té,1,90,104.4"};
const std::vector<std::string> ENERO{"2018-01-08,F-7,Factura,Vigente,C2,Beto,V1,A2,Té,4,200,232"};

void importar(const char* nombre, const std::vector<std::string>& lineas) {
    ASSERT_EQ(pi::importar(pi::archivo(nombre, lineas)).estado, "COMPLETADA") << nombre;
}

Leidas leer_ahora() {
    auto con = pi::abrir();
    return leer(con);
}

// The store's file as it stands (VACUUM keeps the ids of `ventas`).
void guardar_almacen(const std::filesystem::path& destino) {
    std::filesystem::create_directories(destino.parent_path());
    auto con = pi::abrir();
    con.exec("VACUUM INTO '" + destino.string() + "'");
}

void reponer_almacen(const std::filesystem::path& origen) {
    auto con = pi::abrir();
    SQLite::Database desde(origen.string());
    SQLite::Backup(con, desde).executeStep();
}

// The copy's files of one data folder put in place of those of another.
void traer_copia(const std::filesystem::path& desde) {
    for (const auto& a : archivos_de_copia()) std::filesystem::remove(a);
    const std::string prefijo = copia().filename().string();
    for (const auto& e : std::filesystem::directory_iterator(desde))
        if (e.path().filename().string().rfind(prefijo, 0) == 0)
            std::filesystem::copy_file(e.path(), core::database::DATA_DIR() / e.path().filename());
}

void danar(const std::filesystem::path& archivo, const std::function<void(std::string&)>& cambio) {
    std::string bytes = pruebas::leer_archivo(archivo);
    ASSERT_GT(bytes.size(), 100u);
    cambio(bytes);
    std::ofstream(archivo, std::ios::binary | std::ios::trunc) << bytes;
}

std::filesystem::path tramo(int k) { return copia().string() + "." + std::to_string(k); }

}  // namespace cargas

TEST(LineasGuardadas, TrasCargasLaCopiaSoloSirveMientrasDescribeElAlmacen) {
    using namespace cargas;
    struct Caso {
        const char* nombre;
        std::function<void()> hacer;
        bool con_copia;
        std::size_t de_sqlite;  // lines the last read takes from SQLite
    };
    const auto diciembre_leido = [] {
        importar("diciembre.csv", DICIEMBRE);
        EXPECT_TRUE(leer_ahora().desde_copia);
        ASSERT_TRUE(std::filesystem::exists(tramo(1)));
    };
    const std::vector<Caso> casos{
        {"otra carga", [] { importar("diciembre.csv", DICIEMBRE); }, true, 3},
        {"otras dos cargas, la copia sin su último tramo",
         [&] {
             diciembre_leido();
             importar("enero.csv", ENERO);
             EXPECT_TRUE(leer_ahora().desde_copia);
             std::filesystem::remove(tramo(2));
         },
         true, 1},
        {"almacén anterior repuesto y una carga del mismo tamaño",
         [&] {
             const auto anterior = core::database::DATA_DIR() / "anterior.db";
             guardar_almacen(anterior);
             diciembre_leido();
             reponer_almacen(anterior);
             // An older store holds fewer of DORVA's changes than its record:
             // going on with it is the user's word.
             (void)core::bootstrap_bd::verificar_integridad_completa(true);
             importar("diciembre_corregido.csv", DICIEMBRE_CORREGIDO);
         },
         false, 6},
        {"copia de una carpeta hermana del mismo almacén",
         [&] {
             const auto app = core::plataforma::carpeta_aplicacion();
             const auto datos = core::database::DATA_DIR();
             const auto hermana = pruebas::nueva_carpeta_aplicacion("hermana");
             core::plataforma::fijar_carpeta_aplicacion(app);
             guardar_almacen(hermana / "data" / "orbel_comercial.db");
             core::plataforma::fijar_carpeta_aplicacion(hermana);
             traer_copia(datos);
             // A store put in place is checked in full, and what was kept
             // beside it goes: the sibling reads its lines from its store.
             importar("diciembre.csv", DICIEMBRE);
             EXPECT_FALSE(leer_ahora().desde_copia);
             core::plataforma::fijar_carpeta_aplicacion(app);
             importar("diciembre_corregido.csv", DICIEMBRE_CORREGIDO);
             traer_copia(hermana / "data");
         },
         false, 6},
        {"copia de otro almacén con las mismas cargas",
         [&] {
             const auto app = core::plataforma::carpeta_aplicacion();
             const auto otra = pruebas::nueva_carpeta_aplicacion("otra");
             importar("noviembre.csv", NOVIEMBRE);
             EXPECT_FALSE(leer_ahora().desde_copia);
             diciembre_leido();
             core::plataforma::fijar_carpeta_aplicacion(app);
             importar("diciembre.csv", DICIEMBRE);
             traer_copia(otra / "data");
         },
         false, 6},
        {"copia cortada",
         [&] {
             diciembre_leido();
             danar(copia(), [](std::string& b) { b.resize(b.size() / 2); });
         },
         false, 6},
        {"tramo con un byte cambiado",
         [&] {
             diciembre_leido();
             danar(tramo(1), [](std::string& b) { b[b.size() / 2] ^= 0x10; });
         },
         false, 6},
        {"línea cambiada en sqlite3",
         [&] {
             diciembre_leido();
             auto con = pruebas::importacion::abrir();
             con.exec("UPDATE ventas SET venta_neta = venta_neta * 3 WHERE documento = 'F-5'");
         },
         false, 6},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        pruebas::nueva_carpeta_aplicacion();
        importar("noviembre.csv", NOVIEMBRE);
        EXPECT_FALSE(leer_ahora().desde_copia);
        ASSERT_TRUE(std::filesystem::exists(copia()));
        c.hacer();
        const Leidas r = leer_ahora();
        EXPECT_EQ(r.desde_copia, c.con_copia);
        EXPECT_EQ(r.de_sqlite, c.de_sqlite);
        auto con = pruebas::importacion::abrir();
        iguales(r, leer_entera(con), c.nombre);
    }
}

// Lines added run after run go into segments after the copy: each read
// through them is a whole read's, a torn segment or one left from an older
// copy is not taken, and after many segments the copy is written whole.
TEST(LineasGuardadas, LasLineasNuevasVanEnTramosQueSoloSirvenASuCopia) {
    Historial h;
    historial(h);
    EXPECT_FALSE(leer(h).desde_copia);
    const auto tramo = [](int k) { return copia().string() + "." + std::to_string(k); };
    const char* vendedores[] = {"Dora", "Eva", nullptr, "Ana"};
    for (int ronda = 0; ronda < 4; ++ronda) {
        SCOPED_TRACE(ronda);
        const std::string dia = "2024-04-0" + std::to_string(ronda + 1);
        linea_completa(h, 1, dia.c_str(), 1 + ronda % 2, vendedores[ronda], nullptr, 1, 10.0 + ronda);
        linea_completa(h, 1, "2024-01-05", 2, vendedores[3 - ronda], nullptr, 2, 1);
        const Leidas r = leer(h);
        EXPECT_TRUE(r.desde_copia);
        EXPECT_EQ(r.de_sqlite, 2u);
        EXPECT_TRUE(std::filesystem::exists(tramo(ronda + 1)));
        const Leidas otra_vez = leer(h);
        EXPECT_EQ(otra_vez.de_sqlite, 0u);
        iguales(otra_vez, r, "otra vez");
        iguales(r, leer_entera(h), "entera");
    }
    // A torn segment: the copy is not used, and is written whole again.
    std::filesystem::resize_file(tramo(4), std::filesystem::file_size(tramo(4)) - 3);
    const Leidas rota = leer(h);
    EXPECT_FALSE(rota.desde_copia);
    EXPECT_FALSE(std::filesystem::exists(tramo(1)));
    iguales(rota, leer_entera(h), "tramo cortado");

    // A segment of an older copy put back after the copy was written whole.
    linea_completa(h, 1, "2024-05-01", 1, "Flor", nullptr, 1, 3);
    EXPECT_TRUE(leer(h).desde_copia);
    const std::string viejo = pruebas::leer_archivo(tramo(1));
    h.con().exec("UPDATE ventas SET venta_neta = 4 WHERE venta_id = 1");
    EXPECT_FALSE(leer(h).desde_copia);
    std::ofstream(tramo(1), std::ios::binary) << viejo;
    const Leidas con_viejo = leer(h);
    EXPECT_TRUE(con_viejo.desde_copia);
    EXPECT_EQ(con_viejo.de_sqlite, 0u);
    iguales(con_viejo, leer_entera(h), "tramo de otra copia");

    // Many segments: the copy is written whole again now and then.
    std::size_t mas_archivos = 0, reescrituras = 0;
    for (int ronda = 0; ronda < 20; ++ronda) {
        linea_completa(h, 1, "2024-06-01", 1, ("V" + std::to_string(ronda)).c_str(), nullptr, 1, 1);
        const std::size_t antes = archivos_de_copia().size();
        EXPECT_TRUE(leer(h).desde_copia);
        const std::size_t despues = archivos_de_copia().size();
        mas_archivos = std::max(mas_archivos, despues);
        if (despues == 1 && antes > 1) ++reescrituras;
    }
    EXPECT_GT(mas_archivos, 3u);
    EXPECT_LT(mas_archivos, 10u);
    EXPECT_GE(reescrituras, 2u);
    iguales(leer(h), leer_entera(h), "muchos tramos");
}

// A day that date() takes from the clock ('now') is never kept in a copy; a
// line whose storage the typed columns cannot read alike is not either (the
// read declines as before), and neither is a copy used after it.
TEST(LineasGuardadas, NadaQueDependaDelRelojOSeLeaDistintoQuedaEnLaCopia) {
    Historial h;
    historial(h);
    EXPECT_FALSE(leer(h).desde_copia);
    ASSERT_TRUE(std::filesystem::exists(copia()));
    linea_completa(h, 1, "Now", 1, "Ana", nullptr, 1, 10);
    const Leidas con_reloj = leer(h);
    EXPECT_TRUE(con_reloj.desde_copia);
    ASSERT_EQ(con_reloj.dias.size(), 5u);
    EXPECT_TRUE(con_reloj.dias.back().has_value());
    EXPECT_FALSE(std::filesystem::exists(copia()));
    EXPECT_FALSE(leer(h).desde_copia);
    EXPECT_FALSE(std::filesystem::exists(copia()));

    Historial otro;
    historial(otro);
    EXPECT_FALSE(leer(otro).desde_copia);
    otro.con().exec("PRAGMA foreign_keys=OFF");
    linea_completa(otro, 1, "2024-03-01", 1, "Ana", nullptr, 1, 10);
    otro.con().exec("UPDATE ventas SET carga_id = 'x' WHERE venta_id = (SELECT MAX(venta_id) FROM ventas)");
    EXPECT_FALSE(LineasSinFiltrar::leer(otro.con(), 1, MARCA).has_value());
    // A non-uniform bonus line: the whole read declines, the filtered one reads.
    otro.con().exec(
        "INSERT INTO ventas_clasificacion_comercial (venta_id, empresa_id, clasificacion) "
        "SELECT MAX(venta_id), 1, 'POSIBLE_BONIFICACION' FROM ventas");
    const auto sin_ella = LineasSinFiltrar::leer(otro.con(), 1, MARCA);
    ASSERT_TRUE(sin_ella.has_value());
    EXPECT_FALSE(sin_ella->desde_copia());
    EXPECT_EQ(sin_ella->filas(), 4u);
}

// The revision changes on every change or deletion of a line and only then;
// the schema step creates what is missing (replacing the revision when the
// triggers were missing) and only reads when all of it stands.
TEST(LineasGuardadas, LaRevisionCambiaConCadaCambioDeLineasYElEsquemaSoloLeeSiEstaCompleto) {
    Historial h;
    historial(h);
    const auto revision = [&] {
        return core::revision_ventas::leer(h.con()).value_or(core::revision_ventas::Revision{}).revision;
    };
    const auto identidad = core::revision_ventas::leer(h.con()).value_or(core::revision_ventas::Revision{}).identidad;
    EXPECT_EQ(identidad.size(), 32u);
    struct Caso {
        const char* sql;
        bool cambia;
    };
    for (const Caso& c : std::vector<Caso>{
             {"INSERT INTO ventas (empresa_id, carga_id, fecha, cliente_id_orbel, producto_id_orbel) "
              "VALUES (1, 1, '2024-05-01', 1, 10)",
              false},
             {"UPDATE ventas SET zona = 'Z' WHERE venta_id = 1", true},
             {"UPDATE ventas SET zona = 'Z' WHERE venta_id = -5", false},
             {"DELETE FROM ventas WHERE venta_id = 1", true},
             {"UPDATE ventas_clasificacion_comercial SET clasificacion = 'VENTA_REAL'", false},
         }) {
        const auto antes = revision();
        h.con().exec(c.sql);
        EXPECT_EQ(revision() != antes, c.cambia) << c.sql;
    }

    const auto escribe = [&] {
        h.con().exec("BEGIN DEFERRED");
        core::database::crear_tablas_base(h.con());
        const bool r = sqlite3_txn_state(h.con().getHandle(), "main") == SQLITE_TXN_WRITE;
        h.con().exec("COMMIT");
        return r;
    };
    auto antes = revision();
    EXPECT_FALSE(escribe());
    EXPECT_EQ(revision(), antes);
    h.con().exec("DROP TRIGGER ventas_revision_al_cambiar");
    EXPECT_FALSE(core::revision_ventas::leer(h.con()).has_value());
    EXPECT_TRUE(escribe());
    ASSERT_TRUE(core::revision_ventas::leer(h.con()).has_value());
    EXPECT_NE(revision(), antes);
    EXPECT_EQ(core::revision_ventas::leer(h.con())->identidad, identidad);
    EXPECT_FALSE(escribe());
    h.con().exec("DROP TABLE ventas_revision");
    EXPECT_TRUE(escribe());
    EXPECT_NE(core::revision_ventas::leer(h.con()).value_or(core::revision_ventas::Revision{}).identidad, identidad);
    antes = revision();
    h.con().exec("UPDATE ventas SET zona = 'Y' WHERE venta_id = 2");
    EXPECT_NE(revision(), antes);
}

}  // namespace

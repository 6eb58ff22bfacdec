// A store whose sales table still declares the line's key without its date,
// as the version before this one made it, met by the console: it is migrated
// once, at its first start, in one transaction, and says so; every line, id,
// index and statistic stays, the key now leads with the date, and a load's
// lines already stored are still found, whatever load stored them. A
// migration cut midway leaves the old store as it was.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/clave_antigua.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/migrar_indice_ventas.hpp"
#include "core/almacen/revision_ventas.hpp"
#include "core/consola/consola_proceso.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/formato.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "soporte/entorno.hpp"

namespace {

namespace fs = std::filesystem;
using pruebas::consola_proceso::consola;

constexpr const char* AVISO_ANTES = "Actualizando la base de datos a esta versión (una sola vez)";
constexpr const char* AVISO_DESPUES = "Base de datos actualizada: las ";

std::string texto(SQLite::Database& con, const std::string& sql) {
    SQLite::Statement s(con, sql);
    std::string r;
    const int n = s.getColumnCount();
    while (s.executeStep()) {
        for (int i = 0; i < n; ++i) r += (i ? "|" : "") + (s.getColumn(i).isNull() ? "∅" : s.getColumn(i).getString());
        r += "\n";
    }
    return r;
}

// Everything the migration must keep: the lines (every column, by id), the
// sequence of ids, the other indices and the statistics of the same indices.
struct Almacen {
    std::string lineas, secuencia, indices, estadisticas;
    bool operator==(const Almacen&) const = default;
};
Almacen leer(SQLite::Database& con, long long hasta) {
    return {texto(con, "SELECT * FROM ventas WHERE venta_id <= " + std::to_string(hasta) + " ORDER BY venta_id"),
            texto(con, "SELECT seq FROM sqlite_sequence WHERE name = 'ventas'"),
            texto(con,
                  "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'ventas' AND sql IS NOT "
                  "NULL AND name <> 'idx_ventas_linea' ORDER BY name"),
            texto(con,
                  "SELECT idx, stat FROM sqlite_stat1 WHERE tbl = 'ventas' AND idx NOT IN "
                  "('sqlite_autoindex_ventas_1', 'idx_ventas_linea') ORDER BY idx")};
}

// The old store's schema and everything the migration must keep, as it
// stands; the migration has not begun on it.
struct Antigua {
    std::map<std::string, std::string> esquema;
    Almacen almacen;
    bool operator==(const Antigua&) const = default;
};
Antigua antigua(const std::string& bd) {
    SQLite::Database con(bd, SQLite::OPEN_READONLY);
    EXPECT_TRUE(core::migrar_indice_ventas::requiere(con));
    return {almacen_prueba::volcado_esquema(con), leer(con, 1LL << 40)};
}

// A generated history of six months in the old layout after all but its
// last (loaded as two: the newest line of the second removed, so that its id
// is never handed out again); returns June's file.
fs::path almacen_antiguo(const fs::path& carpeta) {
    const auto generado =
        pruebas::escribir_historial(carpeta, 23, 3000, 30, 40, 3, 6, core::plataforma::Fecha(2024, 6, 30));
    const auto partes = pruebas::partir_por_meses(generado, {"05/2024", "06/2024"});
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(consola({"importar", partes[i].string(), "EMPRESA"}).estado, 0);
    almacen_prueba::otro_programa().exec("DELETE FROM ventas WHERE venta_id = (SELECT MAX(venta_id) FROM ventas)");
    almacen_prueba::volver_a_la_clave_antigua();
    return partes[2];
}

void exigir_clave_nueva(SQLite::Database& con) {
    EXPECT_FALSE(core::migrar_indice_ventas::requiere(con));
    EXPECT_EQ(almacen_prueba::contar(con, "SELECT COUNT(*) FROM pragma_index_list('ventas') WHERE origin = 'u'"), 0);
    EXPECT_EQ(texto(con, "SELECT name, \"unique\" FROM pragma_index_list('ventas') WHERE name = 'idx_ventas_linea'"),
              "idx_ventas_linea|1\n");
    EXPECT_EQ(texto(con, "SELECT name FROM pragma_index_info('idx_ventas_linea') ORDER BY seqno"),
              "empresa_id\nfecha\nhuella_registro\nocurrencia_huella\n");
    EXPECT_EQ(almacen_prueba::contar(con, "SELECT COUNT(*) FROM sqlite_stat1 WHERE idx = 'idx_ventas_linea'"), 1);
    EXPECT_TRUE(core::revision_ventas::leer(con));
    EXPECT_EQ(texto(con, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(texto(con, "PRAGMA foreign_key_check"), "");
}

}  // namespace

TEST(ClaveDeVentas, UnAlmacenConLaClaveAntiguaSeMigraUnaVezSinCambiarNingunDato) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto junio = almacen_antiguo(carpeta);
    const auto bd = core::database::DB_PATH().string();
    Almacen antes;
    long long ultima = 0, lineas = 0;
    {
        SQLite::Database con(bd, SQLite::OPEN_READONLY);
        ultima = almacen_prueba::contar(con, "SELECT seq FROM sqlite_sequence WHERE name = 'ventas'");
        lineas = almacen_prueba::contar(con, "SELECT COUNT(*) FROM ventas");
        antes = leer(con, ultima);
    }

    const auto carga = consola({"importar", junio.string(), "EMPRESA"});
    ASSERT_EQ(carga.estado, 0) << carga.texto;
    EXPECT_NE(carga.texto.find(AVISO_ANTES), std::string::npos) << carga.texto;
    EXPECT_NE(carga.texto.find(AVISO_DESPUES + core::plataforma::miles_entero(lineas) + " líneas de venta"),
              std::string::npos)
        << carga.texto;
    {
        SQLite::Database con(bd, SQLite::OPEN_READONLY);
        exigir_clave_nueva(con);
        EXPECT_EQ(leer(con, ultima).lineas, antes.lineas);
        EXPECT_EQ(leer(con, ultima).indices, antes.indices);
        // June's lines take ids past every id handed out before, the removed one's too.
        EXPECT_EQ(almacen_prueba::contar(con, "SELECT MIN(venta_id) FROM ventas WHERE carga_id = 3"), ultima + 1);
        EXPECT_GT(almacen_prueba::contar(con, "SELECT COUNT(*) FROM ventas WHERE carga_id = 3"), 0);
    }

    // Once: the next start says nothing of it. A file of May and June stores
    // only the line removed from May.
    const auto mayo = junio.parent_path() / "parte_1.csv";
    const auto mayo_y_junio = carpeta / "mayo_y_junio.csv";
    const std::string de_junio = pruebas::leer_archivo(junio);
    pruebas::escribir_archivo(mayo_y_junio, pruebas::leer_archivo(mayo) + de_junio.substr(de_junio.find('\n') + 1));
    const auto otra_vez = consola({"importar", mayo_y_junio.string(), "EMPRESA"});
    ASSERT_EQ(otra_vez.estado, 0) << otra_vez.texto;
    EXPECT_EQ(otra_vez.texto.find(AVISO_ANTES), std::string::npos) << otra_vez.texto;
    SQLite::Database con(bd, SQLite::OPEN_READONLY);
    EXPECT_EQ(texto(con, "SELECT carga_id, filas_importadas FROM cargas WHERE carga_id > 3"), "4|1\n");
    EXPECT_EQ(almacen_prueba::contar(con, "SELECT COUNT(*) FROM ventas"),
              lineas + 1 + almacen_prueba::contar(con, "SELECT COUNT(*) FROM ventas WHERE carga_id = 3"));
}

// Cut at each step (an error raised inside its transaction): nothing of it
// stays, the old layout and every line are as they were, and the next start
// migrates it whole.
TEST(ClaveDeVentas, UnaMigracionCortadaDejaElAlmacenAntiguoComoEstaba) {
    pruebas::nueva_carpeta_aplicacion();
    (void)almacen_antiguo(core::plataforma::carpeta_aplicacion());
    const auto bd = core::database::DB_PATH().string();
    const Antigua antes = antigua(bd);
    for (const char* paso : {"copiada", "reemplazada", "indices", "estadisticas"}) {
        SCOPED_TRACE(paso);
        core::migrar_indice_ventas::detalle::punto_de_fallo = [paso](std::string_view p) {
            if (p == paso) throw std::runtime_error("corte");
        };
        EXPECT_THROW((void)core::bootstrap_bd::asegurar_base_actual(), std::runtime_error);
        core::migrar_indice_ventas::detalle::punto_de_fallo = nullptr;
        EXPECT_EQ(antigua(bd), antes);
        SQLite::Database con(bd, SQLite::OPEN_READONLY);
        EXPECT_EQ(texto(con, "PRAGMA integrity_check"), "ok\n");
    }
    (void)core::bootstrap_bd::asegurar_base_actual();
    SQLite::Database con(bd, SQLite::OPEN_READONLY);
    exigir_clave_nueva(con);
    EXPECT_EQ(leer(con, 1LL << 40), antes.almacen);
}

// Two processes meeting the old store at once: one migrates it, the other
// waits for that commit and finds the store migrated; both go on.
TEST(ClaveDeVentas, DosProcesosALaVezLaMigranUnaSolaVez) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    (void)almacen_antiguo(carpeta);
    const std::string orden = "DORVA_BASE_DIR=" + pruebas::consola_proceso::citar(carpeta.string()) + " " +
                              pruebas::consola_proceso::citar(DORVA_CONSOLA) + " objetivos consultar 1 2>&1";
    std::FILE* uno = ::popen(orden.c_str(), "r");
    std::FILE* otro = ::popen(orden.c_str(), "r");
    ASSERT_TRUE(uno && otro);
    const auto a = pruebas::consola_proceso::terminar(uno);
    const auto b = pruebas::consola_proceso::terminar(otro);
    EXPECT_EQ(a.estado, 0) << a.texto;
    EXPECT_EQ(b.estado, 0) << b.texto;
    const auto migradas = [](const std::string& t) { return t.find(AVISO_DESPUES) != std::string::npos ? 1 : 0; };
    EXPECT_EQ(migradas(a.texto) + migradas(b.texto), 1) << a.texto << b.texto;
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    exigir_clave_nueva(con);
}

// An old store on a disk with room for the store but not for its migration:
// refused before it begins when the disk says so, naming what is missing.
// On a disk that fills as it goes (another program fills it), at sizes
// around the migration's commit: rolled back before it, its log giving the
// room back, the old store as it was; committed, the store updated and the
// words saying so, never that nothing was saved. Either way no log is left
// beside the store and every reader reads it; with room again the next
// import migrates what is left and stores its month.
TEST(ClaveDeVentas, SinEspacioParaMigrarLaBaseQuedaComoEstabaYSeLee) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto junio = almacen_antiguo(carpeta);
    const fs::path datos = core::database::DATA_DIR();
    const auto bd = core::database::DB_PATH().string();
    const Antigua antes = antigua(bd);
    const fs::path plantilla = carpeta.parent_path() / (carpeta.filename().string() + "-antigua");
    fs::copy(datos, plantilla, fs::copy_options::recursive);
    const auto reponer = [&] {
        fs::remove_all(datos);
        fs::copy(plantilla, datos, fs::copy_options::recursive);
    };
    std::uintmax_t usado = 0;
    for (const auto& e : fs::recursive_directory_iterator(datos))
        if (e.is_regular_file()) usado += e.file_size();
    // The migration on a disk of `capacidad` bytes that says it has
    // `libre_dicho` free (none: the truth).
    const auto migrar = [&](std::uintmax_t capacidad, const char* libre_dicho) {
        reponer();
        ::setenv("DORVA_PRUEBA_DISCO", std::to_string(capacidad).c_str(), 1);
        if (libre_dicho) ::setenv("DORVA_PRUEBA_DISCO_LIBRE", libre_dicho, 1);
        auto r = consola({"objetivos", "consultar", "1"});
        ::unsetenv("DORVA_PRUEBA_DISCO_LIBRE");
        ::unsetenv("DORVA_PRUEBA_DISCO");
        return r;
    };
    constexpr const char* MUCHO = "1000000000000";
    const auto migrada = [](const pruebas::consola_proceso::Salida& s) {
        return s.texto.find(AVISO_DESPUES) != std::string::npos ||
               s.texto.find("La base de datos quedó actualizada") != std::string::npos;
    };
    // The least disk on which the migration commits.
    std::uintmax_t sin = usado, con = usado + (64u << 20);
    ASSERT_FALSE(migrada(migrar(sin, MUCHO)));
    ASSERT_TRUE(migrada(migrar(con, MUCHO)));
    while (con - sin > 1024) {
        const std::uintmax_t medio = sin + (con - sin) / 2;
        (migrada(migrar(medio, MUCHO)) ? con : sin) = medio;
    }
    struct Caso {
        std::string nombre;
        std::uintmax_t capacidad;
        const char* libre_dicho;
    };
    for (const Caso& caso :
         {Caso{"sin espacio dicho", usado + (1u << 20), nullptr}, Caso{"lleno a mitad", sin - 8192, MUCHO},
          Caso{"lleno justo antes", sin, MUCHO}, Caso{"lleno justo después", con, MUCHO},
          Caso{"lleno un poco después", con + 8192, MUCHO}}) {
        SCOPED_TRACE(caso.nombre);
        const auto migracion = migrar(caso.capacidad, caso.libre_dicho);
        EXPECT_EQ(migracion.texto.find("no se guardó nada"), std::string::npos) << migracion.texto;
        EXPECT_EQ(migracion.texto.find("no se leyó ni se guardó nada"), std::string::npos) << migracion.texto;
        EXPECT_EQ(migracion.texto.find("Revisa los permisos"), std::string::npos) << migracion.texto;
        if (!caso.libre_dicho) {
            EXPECT_EQ(migracion.estado, 1) << migracion.texto;
            EXPECT_NE(migracion.texto.find("No hay espacio en el disco para actualizar la base de datos"),
                      std::string::npos)
                << migracion.texto;
            EXPECT_NE(migracion.texto.find("; faltan "), std::string::npos) << migracion.texto;
            EXPECT_NE(migracion.texto.find("No se cambió nada"), std::string::npos) << migracion.texto;
            EXPECT_EQ(migracion.texto.find(AVISO_ANTES), std::string::npos) << migracion.texto;
        }
        if (migrada(migracion)) {
            SQLite::Database con_bd(bd, SQLite::OPEN_READONLY);
            exigir_clave_nueva(con_bd);
            EXPECT_EQ(leer(con_bd, 1LL << 40).lineas, antes.almacen.lineas);
        } else {
            EXPECT_EQ(migracion.estado, 1) << migracion.texto;
            if (caso.libre_dicho) EXPECT_NE(migracion.texto.find("El disco está lleno"), std::string::npos);
            EXPECT_EQ(antigua(bd), antes);
            std::error_code e;
            EXPECT_EQ(fs::file_size(bd + "-wal", e), 0u) << "un log quedó junto a la base";
        }
        // Every reader reads it, on the same disk.
        ::setenv("DORVA_PRUEBA_DISCO", std::to_string(caso.capacidad).c_str(), 1);
        for (const char* lector : {"resumen", "verificar"}) {
            const auto leida = consola({lector});
            EXPECT_EQ(leida.estado, 0) << lector << ": " << leida.texto;
        }
        ::unsetenv("DORVA_PRUEBA_DISCO");
        // With room again, June is stored on the updated store.
        const auto con_espacio = consola({"importar", junio.string(), "EMPRESA"});
        EXPECT_EQ(con_espacio.estado, 0) << con_espacio.texto;
        SQLite::Database con_bd(bd, SQLite::OPEN_READONLY);
        exigir_clave_nueva(con_bd);
        EXPECT_EQ(leer(con_bd, 1LL << 40).lineas.substr(0, antes.almacen.lineas.size()), antes.almacen.lineas);
        EXPECT_EQ(almacen_prueba::contar(con_bd, "SELECT COUNT(*) FROM cargas WHERE carga_id = 3"), 1);
    }
}

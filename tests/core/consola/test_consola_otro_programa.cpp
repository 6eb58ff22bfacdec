// Another program beside the store, as a user meets one: a database browser
// or a backup script that opens the store, reads and closes it while the
// console imports and records follow-ups, and a store copied back from a
// clone of the folder that went on apart. Nothing DORVA reported stored is
// lost beside such a program, and a clone's store is never taken for this
// folder's own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/consola/consola_proceso.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "soporte/entorno.hpp"

namespace fs = std::filesystem;
using pruebas::consola_proceso::consola;
using pruebas::consola_proceso::Salida;

namespace {

constexpr const char* CORRECTA = "Integridad: correcta (se revisaron todas las páginas e índices).";

fs::path base_de(const fs::path& carpeta) { return carpeta / "data" / "orbel_comercial.db"; }

// One number read by a plain connection of SQLite's own (no layer of DORVA's).
long long uno(const fs::path& bd, const char* sql) {
    sqlite3* c = nullptr;
    long long v = -1;
    if (sqlite3_open_v2(bd.c_str(), &c, SQLITE_OPEN_READONLY, "unix") == SQLITE_OK) {
        sqlite3_busy_timeout(c, 5000);
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(c, sql, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
            v = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
    }
    sqlite3_close(c);
    return v;
}

// Another program that opens the store, reads a count and closes it, every
// 10 ms, as long as it lives (its first connection holding a write
// transaction for a while, when asked).
class LectorAjeno {
public:
    enum class Forma { solo_lectura, lectura_escritura, escritura_retenida };
    LectorAjeno(fs::path bd, Forma forma) : bd_(std::move(bd)), forma_(forma), hilo_([this] { leer(); }) {}
    ~LectorAjeno() {
        fin_ = true;
        hilo_.join();
    }
    int lecturas() const { return lecturas_.load(); }

private:
    void leer() {
        bool retener = forma_ == Forma::escritura_retenida;
        const int banderas = forma_ == Forma::solo_lectura ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        while (!fin_) {
            sqlite3* c = nullptr;
            if (sqlite3_open_v2(bd_.c_str(), &c, banderas, "unix") == SQLITE_OK) {
                sqlite3_busy_timeout(c, retener ? 5000 : 50);
                if (retener && sqlite3_exec(c, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                    sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
                    retener = false;
                }
                if (sqlite3_exec(c, "SELECT count(*) FROM ventas", nullptr, nullptr, nullptr) == SQLITE_OK) ++lecturas_;
            }
            sqlite3_close(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    fs::path bd_;
    Forma forma_;
    std::atomic<bool> fin_{false};
    std::atomic<int> lecturas_{0};
    std::thread hilo_;
};

// A generated history in two loads, its last month apart: a second load long
// enough for the other program to come and go many times beside it.
struct DosCargas {
    fs::path primera, segunda;
};
DosCargas dos_cargas(const fs::path& carpeta) {
    const auto generado =
        pruebas::escribir_historial(carpeta, 31, 12000, 60, 80, 3, 6, core::plataforma::Fecha(2024, 8, 31));
    const auto [historial, agosto] = pruebas::partir(generado, "08/2024");
    return {historial, agosto};
}

// The first opportunities of the store that the team manages (a follow-up
// of a walk-in sale is refused), assigned to `quien` in `carpeta`, up to
// `cuantas`: how many the console reported stored.
int asignar(const fs::path& carpeta, const std::string& quien, int cuantas, int desde = 1) {
    int hechas = 0;
    for (int id = desde; id < desde + 40 && hechas < cuantas; ++id)
        if (consola({"oportunidad", "asignar", "1", std::to_string(id), quien, "EN_GESTION", "llamada"},
                    carpeta.string())
                .estado == 0)
            ++hechas;
    return hechas;
}

}  // namespace

// Loads and follow-ups beside another program that reads the store, with
// each way such a program opens it: every load, line and follow-up the
// console reported stored is in the store, and the full check calls it sound.
TEST(OtroPrograma, UnLectorAjenoNoSeLlevaNadaDeLoGuardado) {
    // The same loads with nobody beside them: what the store must hold.
    const auto limpia = pruebas::nueva_carpeta_aplicacion("sin-lector");
    const auto archivos = dos_cargas(limpia);
    ASSERT_EQ(consola({"importar", archivos.primera.string(), "EMPRESA"}).estado, 0);
    ASSERT_EQ(consola({"importar", archivos.segunda.string(), "EMPRESA"}).estado, 0);
    const long long lineas = uno(base_de(limpia), "SELECT count(*) FROM ventas");
    ASSERT_GT(lineas, 0);

    struct Caso {
        const char* nombre;
        LectorAjeno::Forma forma;
    };
    for (const Caso& caso : {Caso{"solo lectura", LectorAjeno::Forma::solo_lectura},
                             Caso{"lectura y escritura", LectorAjeno::Forma::lectura_escritura},
                             Caso{"una escritura retenida unos segundos", LectorAjeno::Forma::escritura_retenida}}) {
        SCOPED_TRACE(caso.nombre);
        const auto carpeta =
            pruebas::nueva_carpeta_aplicacion(std::string("lector-") + std::to_string(int(caso.forma)));
        const auto bd = base_de(carpeta);
        ASSERT_EQ(consola({"importar", archivos.primera.string(), "EMPRESA"}).estado, 0);
        Salida carga;
        int asignadas = 0;
        {
            const LectorAjeno lector(bd, caso.forma);
            carga = consola({"importar", archivos.segunda.string(), "EMPRESA"});
            asignadas = asignar(carpeta, "ANA", 5);
            EXPECT_GT(lector.lecturas(), 0);  // it did read beside them
        }
        EXPECT_EQ(carga.estado, 0) << carga.texto;
        EXPECT_EQ(carga.ultima_linea(), "OK | SQLite actualizado correctamente.") << carga.texto;
        EXPECT_EQ(uno(bd, "SELECT count(*) FROM cargas"), 2);
        EXPECT_EQ(uno(bd, "SELECT count(*) FROM ventas"), lineas);
        EXPECT_GE(asignadas, 3);
        EXPECT_EQ(uno(bd, "SELECT count(*) FROM seguimiento WHERE usuario = 'ANA'"), asignadas);
        const Salida verificado = consola({"verificar"});
        EXPECT_EQ(verificado.ultima_linea(), CORRECTA) << verificado.texto;
    }
}

// Two folders copied from one (as a user copies DORVA to a laptop) share the
// store's identity. Each goes on apart; the other's store copied back in is
// refused like another folder's store, however many commits it counts, until
// the user accepts it, and the acceptance says what it took. The folder's own
// store, copied aside and back unchanged, is still its own.
TEST(OtroPrograma, LaBaseDeUnaCarpetaClonadaQueSiguioAparteSeRechaza) {
    const auto x = pruebas::nueva_carpeta_aplicacion("clon-x");
    const auto archivos = dos_cargas(x);
    ASSERT_EQ(consola({"importar", archivos.primera.string(), "EMPRESA"}).estado, 0);
    const auto y = x.parent_path() / "clon-y";
    fs::remove_all(y);
    fs::copy(x, y, fs::copy_options::recursive);

    const auto poner = [&](const fs::path& desde) {
        for (const char* fin : {"", "-wal", "-shm"}) {
            std::error_code e;
            fs::remove(base_de(x).string() + fin, e);
            if (std::string(fin) != "-shm" && fs::exists(desde.string() + fin))
                fs::copy_file(desde.string() + fin, base_de(x).string() + fin);
        }
    };
    // The folder's own store, as it stands, copied aside and back.
    const auto aparte = x.parent_path() / "aparte.db";
    for (const char* fin : {"", "-wal"}) {
        std::error_code e;
        fs::remove(aparte.string() + fin, e);
        if (fs::exists(base_de(x).string() + fin)) fs::copy_file(base_de(x).string() + fin, aparte.string() + fin);
    }
    poner(aparte);
    EXPECT_EQ(consola({"verificar"}, x.string()).ultima_linea(), CORRECTA);

    EXPECT_EQ(asignar(x, "BETO", 1), 1);
    EXPECT_EQ(asignar(y, "BETO", 2, 5), 2);
    ASSERT_EQ(consola({"importar", archivos.segunda.string(), "EMPRESA"}, y.string()).estado, 0);
    poner(base_de(y));
    const Salida negada = consola({"verificar"}, x.string());
    EXPECT_EQ(negada.estado, 1) << negada.texto;
    EXPECT_EQ(negada.ultima_linea().rfind(std::string(core::plataforma::INICIO_OTRA_BASE), 0), 0u) << negada.texto;
    EXPECT_NE(consola({"importar", archivos.segunda.string(), "EMPRESA"}, x.string()).estado, 0);

    const Salida aceptada = consola({"verificar", "--aceptar-copia"}, x.string());
    EXPECT_EQ(aceptada.estado, 0) << aceptada.texto;
    EXPECT_NE(aceptada.texto.find("Copia aceptada: la base de datos tal como está (2 cargas, con datos hasta el "
                                  "31/08/2024) es desde ahora la que DORVA reconoce en esta carpeta"),
              std::string::npos)
        << aceptada.texto;
    EXPECT_EQ(aceptada.ultima_linea(), CORRECTA);
    EXPECT_EQ(consola({"verificar"}, x.string()).ultima_linea(), CORRECTA);
    EXPECT_EQ(asignar(x, "CARLA", 1), 1);
    EXPECT_EQ(uno(base_de(x), "SELECT count(*) FROM seguimiento WHERE usuario = 'CARLA'"), 1);
}

// Another program moves a stored line's day past the last one with DORVA's
// triggers off (no revision moves): the copy of the lines kept beside the
// store no longer describes it. It is rebuilt from the store, not believed:
// the next import and `analizar` read the line where the store has it.
TEST(OtroPrograma, UnaCopiaDeLasLineasQueYaNoDescribeLaBaseSeRehaceDeLaBase) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("copia-ajena");
    const auto generado =
        pruebas::escribir_historial(carpeta, 37, 2500, 30, 30, 3, 6, core::plataforma::Fecha(2024, 6, 30));
    const auto partes = pruebas::partir_por_meses(generado, {"05/2024", "06/2024"});
    ASSERT_EQ(consola({"importar", partes[0].string(), "EMPRESA"}).estado, 0);
    ASSERT_EQ(consola({"importar", partes[1].string(), "EMPRESA"}).estado, 0);
    ASSERT_TRUE(fs::exists(base_de(carpeta).string() + ".lineas"));
    {
        sqlite3* c = nullptr;
        ASSERT_EQ(sqlite3_open_v2(base_de(carpeta).c_str(), &c, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
        int sin_disparadores = -1;
        sqlite3_db_config(c, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &sin_disparadores);
        EXPECT_EQ(sin_disparadores, 0);
        EXPECT_EQ(sqlite3_exec(c,
                               "UPDATE ventas SET fecha = '2024-07-20' WHERE venta_id = (SELECT MAX(venta_id) FROM "
                               "ventas WHERE carga_id = 2)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(c);
    }
    const Salida junio = consola({"importar", partes[2].string(), "EMPRESA"});
    EXPECT_EQ(junio.estado, 0) << junio.texto;
    EXPECT_EQ(junio.ultima_linea(), "OK | SQLite actualizado correctamente.") << junio.texto;
    EXPECT_EQ(uno(base_de(carpeta),
                  "SELECT count(*) FROM analisis_cargas WHERE carga_id = 3 AND estado_analisis = "
                  "'COMPLETADO' AND corte_despues = '2024-07-20'"),
              1);
    const Salida otra_vez = consola({"analizar", "3"});
    EXPECT_EQ(otra_vez.estado, 0) << otra_vez.texto;
    EXPECT_EQ(otra_vez.texto.find("es posterior a la última venta disponible"), std::string::npos) << otra_vez.texto;
}

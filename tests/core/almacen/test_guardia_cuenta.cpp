// The store carries the count of DORVA's commits, so a store that lost some
// of them is told by the store itself, whatever folded its log since: an
// older log put back after a fold, a log cut and then folded by another
// program, an older copy of the store file put back. Going on with it is
// the user's word. The record's lock held by another process is waited for
// a while only, saying so, and then the read or write is refused; a fold an
// open read cuts short is not tried again at every write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "soporte/entorno.hpp"

namespace bd = core::bootstrap_bd;
namespace reg = core::bootstrap_bd::registro;
namespace sc = core::sqlite_context;
namespace fs = std::filesystem;
using almacen_prueba::contar;
using almacen_prueba::filas_de_relleno;
using almacen_prueba::leer_relleno;
using almacen_prueba::mensaje_de;

namespace {

fs::path ruta_base() { return core::database::DB_PATH(); }
fs::path ruta_log() { return ruta_base().string() + "-wal"; }

// The log's size (0 without one: SQLite removes it once the last connection folded it).
std::uintmax_t tamano_log() {
    std::error_code e;
    const auto n = fs::file_size(ruta_log(), e);
    return e ? 0 : n;
}

// A write of DORVA's own, as every writer of the program commits it.
void escribir(int a, const std::string& b) {
    auto con = core::database::conectar();
    sc::Transaccion t(con, sc::Transaccion::Modo::inmediata);
    SQLite::Statement q(con, "INSERT INTO relleno VALUES (?, ?)");
    q.bind(1, a);
    q.bind(2, b);
    q.exec();
    t.confirmar();
}

// The bytes of `ruta` put in place of the file's, in the same file (its
// inode kept, as `cp` over it leaves it), with its modification time put back.
void poner_en_su_lugar(const fs::path& ruta, const std::string& bytes) {
    struct stat antes {};
    const bool habia = ::stat(ruta.c_str(), &antes) == 0;
    const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    if (habia) {
        const struct timespec tiempos[2] = {antes.st_atim, antes.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), tiempos, 0), 0);
    }
}

// Another program's read, held open: its snapshot keeps the log from being
// folded; it only reads, so it folds nothing when it lets go.
struct LecturaAjena {
    SQLite::Database con{ruta_base().string(), SQLite::OPEN_READONLY};
    LecturaAjena() {
        con.exec("BEGIN");
        (void)contar(con, "SELECT COUNT(*) FROM relleno");
    }
};

bool es_perdida(const std::string& error) {
    return error.rfind(std::string(reg::INICIO_PERDIDA) + " desde el ", 0) == 0 &&
           error.find("un cambio menos de los que DORVA guardó") != std::string::npos &&
           error.find("dorva-consola verificar --aceptar-copia") != std::string::npos;
}

}  // namespace

// Each way a store comes to hold fewer of DORVA's commits than its record
// names, with the follow-up B committed and recorded after A: the process
// that wrote them, a later one and `verificar` all refuse it, nothing is
// stored on top, and only the user's explicit acceptance goes on with it.
TEST(GuardiaCuenta, UnaBaseConMenosConfirmacionesDeDorvaNuncaSeAvala) {
    struct Caso {
        const char* nombre;
        std::function<void()> perder;  // from a vouched store with the filler; leaves A without B
    };
    const std::vector<Caso> casos{
        {"el registro de escritura de una generación plegada, devuelto",
         [] {
             std::string guardado;
             {
                 const LecturaAjena lectura;
                 escribir(5000, "A");
                 guardado = pruebas::leer_archivo(ruta_log());
             }
             // The fold the read cut short is tried again a second on.
             std::this_thread::sleep_for(std::chrono::milliseconds(1100));
             escribir(5001, "B");
             bd::registrar_escritura_propia();  // folded: the log holds nothing now
             ASSERT_LT(tamano_log(), 32u);
             poner_en_su_lugar(ruta_log(), guardado);
         }},
        {"el registro de escritura recortado y plegado por otro programa",
         [] {
             {
                 const LecturaAjena lectura;
                 escribir(5000, "A");
                 escribir(5001, "ZZZZ-B-ZZZZ");
             }
             std::string log = pruebas::leer_archivo(ruta_log());
             const auto donde = log.find("ZZZZ-B-ZZZZ");
             ASSERT_NE(donde, std::string::npos);
             log.resize(32 + (donde - 32) / (24 + 4096) * (24 + 4096));  // B's commit cut
             poner_en_su_lugar(ruta_log(), log);
             {
                 // Another program opens and closes the store: it folds what is left.
                 SQLite::Database otro = almacen_prueba::otro_programa();
                 (void)contar(otro, "SELECT COUNT(*) FROM relleno");
             }
             ASSERT_LT(tamano_log(), 32u);
         }},
        {"una copia anterior del archivo de la base, puesta en su lugar con la base abierta",
         [] {
             escribir(5000, "A");
             bd::registrar_escritura_propia();
             const std::string copia = pruebas::leer_archivo(ruta_base());
             escribir(5001, "B");
             bd::registrar_escritura_propia();
             auto abierta = sc::abrir_lector(ruta_base());  // the window's, open throughout
             (void)contar(abierta, "SELECT COUNT(*) FROM relleno");
             poner_en_su_lugar(ruta_base(), copia);
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        caso.perder();
        if (HasFatalFailure()) return;
        ASSERT_EQ(filas_de_relleno("a = 5001"), 0);  // B is gone, A is there
        ASSERT_EQ(filas_de_relleno("a = 5000"), 1);
        // The process that made the commits.
        EXPECT_TRUE(es_perdida(leer_relleno())) << leer_relleno();
        EXPECT_TRUE(es_perdida(mensaje_de([] { escribir(6000, "encima"); })));
        // A later process, and the full check, which never says it is sound.
        bd::detalle::olvidar_verificaciones();
        EXPECT_TRUE(es_perdida(leer_relleno())) << leer_relleno();
        EXPECT_TRUE(es_perdida(mensaje_de([] { escribir(6001, "encima"); })));
        bd::detalle::olvidar_verificaciones();
        const std::string verificado = mensaje_de([] { (void)bd::verificar_integridad_completa(); });
        EXPECT_TRUE(es_perdida(verificado)) << verificado;
        EXPECT_TRUE(es_perdida(leer_relleno())) << leer_relleno();
        EXPECT_EQ(filas_de_relleno("a >= 6000"), 0);
        // The user's word: the store as it stands is the one to go on with.
        bd::detalle::olvidar_verificaciones();
        EXPECT_EQ(bd::verificar_integridad_completa(true), "ok");
        EXPECT_EQ(leer_relleno(), "");
        escribir(6002, "tras aceptarla");
        bd::detalle::olvidar_verificaciones();
        EXPECT_EQ(leer_relleno(), "");
        EXPECT_EQ(filas_de_relleno("a = 6002"), 1);
    }
}

// The refusal says what the store holds against what DORVA recorded: its
// loads and the day they reach.
TEST(GuardiaCuenta, LaNegativaDiceLasCargasDeAhoraYLasGuardadas) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    const auto carga = [](const char* hasta) {
        auto con = core::database::conectar();
        sc::Transaccion t(con, sc::Transaccion::Modo::inmediata);
        con.exec("INSERT OR IGNORE INTO empresas (empresa_id, nombre) VALUES (1, 'E')");
        con.exec(std::string("INSERT INTO cargas (empresa_id, nombre_archivo, fecha_maxima) VALUES (1, 'v.csv', '") +
                 hasta + "')");
        t.confirmar();
    };
    carga("2026-10-31");
    bd::registrar_escritura_propia();
    const std::string copia = pruebas::leer_archivo(ruta_base());
    carga("2026-11-30");
    bd::registrar_escritura_propia();
    poner_en_su_lugar(ruta_base(), copia);
    bd::detalle::olvidar_verificaciones();
    const std::string error = leer_relleno();
    EXPECT_TRUE(es_perdida(error)) << error;
    EXPECT_NE(error.find("(ahora: 1 carga, con datos hasta el 31/10/2026; lo que DORVA guardó: 2 cargas, con datos "
                         "hasta el 30/11/2026)"),
              std::string::npos)
        << error;
}

// Another process holds the record's lock (a program stopped in the middle
// of its work): a read and a write wait for it a while, saying so as the
// write lock's wait does and naming the holder the system lists, then are
// refused with the reason, nothing stored; once it lets go, both go on.
TEST(GuardiaCuenta, ElCandadoDelRegistroRetenidoPorOtroProcesoSeEsperaAcotadoYSeDice) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    std::mutex m;
    std::vector<std::string> avisos;
    sc::fijar_aviso_de_espera([&](std::string_view motivo) {
        std::lock_guard<std::mutex> g(m);
        avisos.emplace_back(motivo);
    });
    reg::detalle::fijar_espera_registro_ms(1500);
    struct Restaurar {
        ~Restaurar() {
            reg::detalle::fijar_espera_registro_ms(0);
            sc::fijar_aviso_de_espera(nullptr);
        }
    } restaurar;
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const std::string registro = reg::ruta_registro(ruta_base()).string();
    const pid_t otro = ::fork();
    ASSERT_GE(otro, 0);
    if (otro == 0) {
        const int fd = ::open(registro.c_str(), O_RDWR);
        const char listo = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)::write(tubo[1], &listo, 1);
        for (;;) ::pause();
    }
    ::close(tubo[1]);
    char listo = 0;
    ASSERT_EQ(::read(tubo[0], &listo, 1), 1);
    ::close(tubo[0]);
    ASSERT_EQ(listo, 'y');
    // The holder named as the system lists it: this test's program, which is no DORVA program.
    const std::string quien = "otro programa (" + fs::read_symlink("/proc/self/exe").filename().string() +
                              ", proceso " + std::to_string(otro) + ")";
    const std::string ocupado = reg::mensaje_registro_ocupado(1500, "O" + quien.substr(1));
    for (const bool posterior : {false, true}) {
        SCOPED_TRACE(posterior ? "un proceso posterior" : "el proceso que escribió");
        if (posterior) bd::detalle::olvidar_verificaciones();
        {
            std::lock_guard<std::mutex> g(m);
            avisos.clear();
        }
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_EQ(leer_relleno(), ocupado);
        EXPECT_EQ(mensaje_de([] { escribir(7000, "mientras"); }), ocupado);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(8));
        std::lock_guard<std::mutex> g(m);
        EXPECT_NE(std::find(avisos.begin(), avisos.end(), sc::mensaje_aviso_registro(quien)), avisos.end());
        EXPECT_EQ(avisos.back(), "");  // every wait said it ended
    }
    EXPECT_EQ(filas_de_relleno("a = 7000"), 0);
    ::kill(otro, SIGKILL);
    int estado = 0;
    ::waitpid(otro, &estado, 0);
    EXPECT_EQ(leer_relleno(), "");
    escribir(7001, "después");
    EXPECT_EQ(filas_de_relleno("a = 7001"), 1);
}

// Another program's read held open keeps the log from being folded: the
// writes beside it try the fold again only now and then, not each one (let
// alone every 20 ms up to the busy timeout); once the read ends, a later
// write folds the log.
TEST(GuardiaCuenta, UnPliegueQueCortaUnaLecturaAjenaNoSeReintentaEnCadaEscritura) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    constexpr int ESCRITURAS = 20;
    {
        const LecturaAjena lectura;
        const int antes = bd::detalle::pliegues_intentados();
        const auto inicio = std::chrono::steady_clock::now();
        for (int i = 0; i < ESCRITURAS; ++i) {
            escribir(8000 + i, "junto a una lectura");
            bd::registrar_escritura_propia();
        }
        const auto segundos =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio).count();
        const int intentados = bd::detalle::pliegues_intentados() - antes;
        EXPECT_GE(intentados, 1);
        // At most two tries (the commit's and the writer's) for each second
        // the writes took, and the first ones.
        EXPECT_LE(intentados, 2 * (2 + segundos)) << intentados << " pliegues en " << segundos << " s";
        EXPECT_LT(intentados, ESCRITURAS);
        EXPECT_GE(tamano_log(), 32u);  // the read still holds it
    }
    EXPECT_EQ(filas_de_relleno("a >= 8000"), ESCRITURAS);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    escribir(9000, "tras la lectura");
    bd::registrar_escritura_propia();
    EXPECT_LT(tamano_log(), 32u);  // folded
    bd::detalle::olvidar_verificaciones();
    EXPECT_EQ(leer_relleno(), "");
}

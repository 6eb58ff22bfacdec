// The store's write-ahead log is part of what the gate vouches for, and a
// commit the log lost is never vouched for: the refusal says that recorded
// changes are missing and since when. Another process's refusal reaches
// every process's next read and write; processes meeting a store nobody
// vouched for wait for one full check; a commit never waits long for the
// record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/almacen/sqlite_context_espera.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "soporte/entorno.hpp"

namespace bd = core::bootstrap_bd;
namespace reg = core::bootstrap_bd::registro;
namespace fs = std::filesystem;
using almacen_prueba::contar;
using almacen_prueba::mensaje_de;

namespace {

const std::string ORIGINAL = "ZZZZ-COMENTARIO-ORIGINAL-ZZZZ";
const std::string CAMBIADO = "ZZZZ-COMENTARIO-CAMBIADO-ZZZZ";
const std::string PERDIDA = "Faltan cambios guardados en la base de datos desde el ";

fs::path ruta_log() { return core::database::DB_PATH().string() + "-wal"; }
fs::path ruta_registro() { return core::database::DB_PATH().string() + ".integridad"; }

void escribir(int a, const std::string& b) {
    auto con = core::database::conectar();
    SQLite::Statement q(con, "INSERT INTO relleno VALUES (?, ?)");
    q.bind(1, a);
    q.bind(2, b);
    q.exec();
}

long long filas(const std::string& donde) {
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    return contar(con, "SELECT COUNT(*) FROM relleno WHERE " + donde);
}

// What a reader of this process is told (the console's check for readers,
// then a screen's reader): "" when it read, with what it read in `leido`.
std::string leer(std::string* leido = nullptr) {
    try {
        bd::comprobar_para_lectura();
        auto con = core::sqlite_context::abrir_lector(core::database::DB_PATH());
        const std::string b = con.execAndGet("SELECT COALESCE(MAX(b), '') FROM relleno WHERE a = 5000").getString();
        if (leido) *leido = b;
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The store's log rewritten in place by `cambio` (given its bytes, true when
// it changed them), then its modification time put back, as a tool that
// restores times leaves it (its change time moves on).
bool cambiar_log(const std::function<bool(std::string&)>& cambio) {
    struct stat antes {};
    if (::stat(ruta_log().c_str(), &antes) != 0) return false;
    std::string bytes = pruebas::leer_archivo(ruta_log());
    if (!cambio(bytes)) return false;
    const int fd = ::open(ruta_log().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return false;
    const bool escrito = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    const struct timespec tiempos[2] = {antes.st_atim, antes.st_mtim};
    return escrito && ::utimensat(AT_FDCWD, ruta_log().c_str(), tiempos, 0) == 0;
}

// Where the frame holding the first copy of `texto` begins in the log, and
// its page (4096 bytes after a 24-byte frame header, after a 32-byte header).
std::optional<std::size_t> marco_con(const std::string& bytes, const std::string& texto) {
    const auto donde = bytes.find(texto);
    if (donde == std::string::npos || donde < 32) return std::nullopt;
    return 32 + (donde - 32) / (24 + 4096) * (24 + 4096);
}

// "dd/mm/yyyy hh:mm:ss" of each second from `desde` to `hasta`.
std::vector<std::string> horas(std::time_t desde, std::time_t hasta) {
    std::vector<std::string> r;
    for (std::time_t t = desde; t <= hasta; ++t) {
        std::tm p{};
        localtime_r(&t, &p);
        char texto[80];
        std::snprintf(texto, sizeof texto, "%02d/%02d/%04d %02d:%02d:%02d", p.tm_mday, p.tm_mon + 1, p.tm_year + 1900,
                      p.tm_hour, p.tm_min, p.tm_sec);
        r.emplace_back(texto);
    }
    return r;
}

// The refusal says recorded changes are missing since one of `cuando`.
::testing::AssertionResult dice_que_faltan(const std::string& error, const std::vector<std::string>& cuando) {
    for (const auto& hora : cuando)
        if (error.rfind(PERDIDA + hora + ":", 0) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
}

}  // namespace

// Another program holds a read open, so the log keeps DORVA's commits; then
// a tool changes the log under the record, its time put back: a frame's text
// rewritten, a frame zeroed, the file cut. Each time, whether the record is
// this version's or an earlier one's: no reader of the process that made the
// commits, nor of a later one, reads the changed log, no write lands on it,
// and once every connection closed (SQLite then rebuilds the log's index,
// which stops at the first frame that does not hold) the full check refuses
// it too. Every refusal says that recorded changes are missing since the
// first lost commit was recorded.
TEST(GuardiaRegistroEscritura, UnRegistroDeEscrituraCambiadoNuncaSeLeeNiSeAvala) {
    struct Caso {
        const char* nombre;
        std::function<bool(std::string&)> cambio;
    };
    const std::vector<Caso> casos{
        {"un marco cambiado con el tiempo devuelto",
         [](std::string& b) {
             const auto donde = b.find(ORIGINAL);
             if (donde == std::string::npos) return false;
             b.replace(donde, CAMBIADO.size(), CAMBIADO);
             return true;
         }},
        {"un marco puesto a cero",
         [](std::string& b) {
             const auto marco = marco_con(b, ORIGINAL);
             if (!marco) return false;
             std::fill(b.begin() + static_cast<std::ptrdiff_t>(*marco + 24),
                       b.begin() + static_cast<std::ptrdiff_t>(*marco + 24 + 4096), '\0');
             return true;
         }},
        {"el registro de escritura recortado",
         [](std::string& b) {
             const auto marco = marco_con(b, ORIGINAL);
             if (!marco) return false;
             b.resize(*marco + 100);
             return true;
         }},
    };
    for (const auto& caso : casos)
        for (const bool anterior : {false, true}) {
            SCOPED_TRACE(std::string(caso.nombre) + (anterior ? ", registro de una versión anterior" : ""));
            pruebas::nueva_carpeta_aplicacion();
            almacen_prueba::base_con_relleno();
            const std::time_t antes = std::time(nullptr);
            std::string error_tras_cerrar;
            {
                // Another program's read keeps the commits in the log; it only
                // reads, so it folds nothing into the file when it lets go.
                SQLite::Database otro(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
                otro.exec("BEGIN");
                (void)contar(otro, "SELECT COUNT(*) FROM relleno");
                escribir(5000, ORIGINAL);
                escribir(5001, "posterior");
                const std::time_t despues = std::time(nullptr);
                const std::string linea = pruebas::leer_archivo(ruta_registro());
                ASSERT_EQ(linea.rfind("integridad-ok-v6 ", 0), 0u) << linea;
                ASSERT_EQ(leer(), "");
                if (anterior) {
                    // The same state as the version before wrote it: no log
                    // file's fields, no marks of when the commits were made.
                    const auto aval = reg::leer_aval(linea);
                    ASSERT_TRUE(aval && !aval->wal.vacio());
                    std::string v4 = "integridad-ok-v4";
                    for (const auto n : {aval->estado.dispositivo, aval->estado.nodo}) v4 += ' ' + std::to_string(n);
                    for (const auto n : {aval->estado.bytes, aval->estado.modificado_s, aval->estado.modificado_ns,
                                         aval->estado.cambiado_s, aval->estado.cambiado_ns, aval->periodo.completa_s,
                                         aval->periodo.escrituras, aval->periodo.rapida_s})
                        v4 += ' ' + std::to_string(n);
                    for (const auto n :
                         {aval->wal.sal1, aval->wal.sal2, aval->wal.marco, aval->wal.suma1, aval->wal.suma2})
                        v4 += ' ' + std::to_string(n);
                    pruebas::escribir_archivo(ruta_registro(), v4 + "\n");
                    ASSERT_TRUE(reg::leer_aval(v4 + "\n"));
                    bd::detalle::olvidar_verificaciones();  // a later process, which reads it
                    ASSERT_EQ(leer(), "");                  // the log, read, holds what it names
                }
                ASSERT_TRUE(cambiar_log(caso.cambio));
                // Without marks, an earlier version's record cannot say since when.
                const std::vector<std::string> cuando = anterior ? std::vector<std::string>{} : horas(antes, despues);
                const auto refusa = [&](const std::string& error) {
                    if (anterior) return error.rfind("Faltan cambios guardados en la base de datos: ", 0) == 0;
                    return static_cast<bool>(dice_que_faltan(error, cuando));
                };
                std::string leido;
                const std::string propio = leer(&leido);  // the process that made the commits
                EXPECT_TRUE(refusa(propio)) << propio;
                EXPECT_EQ(leido, "");
                EXPECT_TRUE(refusa(mensaje_de([] { escribir(6000, "encima"); })));
                bd::detalle::olvidar_verificaciones();  // a later process
                const int completas = bd::detalle::verificaciones_completas();
                const std::string posterior = leer(&leido);
                EXPECT_TRUE(refusa(posterior)) << posterior;
                EXPECT_EQ(leido, "");
                EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);  // told by the record
                EXPECT_TRUE(refusa(mensaje_de([] { escribir(6001, "encima"); })));
                // Told as what happened wherever a refusal is shown, never as damage.
                EXPECT_EQ(core::plataforma::describir(core::plataforma::ErrorEjecucion(posterior)), posterior);
            }
            // Every connection closed: the next one rebuilds the index.
            bd::detalle::olvidar_verificaciones();
            const std::string verificado = mensaje_de([] { bd::verificar_integridad_completa(); });
            if (anterior)
                EXPECT_EQ(verificado.rfind("Faltan cambios guardados en la base de datos: ", 0), 0u) << verificado;
            else EXPECT_EQ(verificado.rfind(PERDIDA, 0), 0u) << verificado;
            EXPECT_EQ(filas("a IN (6000, 6001)"), 0);
            EXPECT_EQ(filas("b = '" + CAMBIADO + "'"), 0);
        }
}

// The commits a reader kept in the log and the log file left as they were:
// the gate vouches for them in every later process without a full check,
// the log file written past them (a transaction that wrote frames and rolled
// back) included.
TEST(GuardiaRegistroEscritura, UnRegistroDeEscrituraIntactoSigueAvalado) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    auto otro = almacen_prueba::otro_programa();
    otro.exec("BEGIN");
    (void)contar(otro, "SELECT COUNT(*) FROM relleno");
    escribir(5000, ORIGINAL);
    const auto tamano = fs::file_size(ruta_log());
    {
        // A transaction large enough to write frames of its own before it
        // rolls back: the log file grows, its commits stay.
        auto con = core::database::conectar();
        con.exec("PRAGMA cache_size = 10");
        con.exec("BEGIN");
        con.exec("UPDATE relleno SET b = b || 'x'");
        con.exec("ROLLBACK");
    }
    ASSERT_GT(fs::file_size(ruta_log()), tamano);
    bd::detalle::olvidar_verificaciones();
    const int completas = bd::detalle::verificaciones_completas();
    std::string leido;
    EXPECT_EQ(leer(&leido), "");
    EXPECT_EQ(leido, ORIGINAL);
    escribir(5001, "posterior");
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);
    EXPECT_EQ(filas("a IN (5000, 5001)"), 2);
}

namespace {

// A process of its own that runs `cuerpo` and reports its answer ("" when it
// raised nothing) and how many full checks it ran, through a pipe; no
// connection of the test's may be open when it starts.
class Proceso {
public:
    explicit Proceso(const std::function<void()>& cuerpo) {
        int tubo[2];
        if (::pipe(tubo) != 0) return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(tubo[0]);
            std::FILE* nada = std::fopen("/dev/null", "w");
            core::plataforma::redirigir_imprimir(nada);
            bd::detalle::olvidar_verificaciones();
            const int antes = bd::detalle::verificaciones_completas();
            const std::string error = mensaje_de(cuerpo);
            const std::string informe = std::to_string(bd::detalle::verificaciones_completas() - antes) + "\n" +
                                        (error == "(sin error)" ? "" : error);
            (void)!::write(tubo[1], informe.data(), informe.size());
            ::_exit(0);
        }
        ::close(tubo[1]);
        fd_ = tubo[0];
    }
    ~Proceso() { (void)esperar(); }
    Proceso(const Proceso&) = delete;
    Proceso& operator=(const Proceso&) = delete;

    // Its report once it ended: the full checks it ran, then its error.
    std::pair<int, std::string> esperar() {
        if (pid_ > 0) {
            std::string texto;
            char b[512];
            ssize_t n;
            while ((n = ::read(fd_, b, sizeof b)) > 0) texto.append(b, static_cast<std::size_t>(n));
            ::close(fd_);
            int estado = 0;
            ::waitpid(pid_, &estado, 0);
            pid_ = -1;
            const auto salto = texto.find('\n');
            if (salto != std::string::npos) informe_ = {std::stoi(texto.substr(0, salto)), texto.substr(salto + 1)};
        }
        return informe_;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::pair<int, std::string> informe_{-1, "(sin informe)"};
};

}  // namespace

// A process that vouches for the store from its own writes (the window, say)
// keeps no trust of its own once another process found the store damaged:
// here damage that moved no field of the store file the record named, met by
// a reader of another process, which stops the record vouching. The window's
// next save and its screens' next read ask the gate, which checks the store
// and refuses them, nothing written.
TEST(GuardiaRegistroEscritura, ElGuardadoDeLaVentanaTrasElRechazoDeOtroProcesoSeRechaza) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    {
        almacen_prueba::Captura c;
        (void)bd::preparar_arranque();  // the window's process
        ASSERT_EQ(bd::verificar_integridad(), "ok");
    }
    ASSERT_TRUE(almacen_prueba::danar_relleno());  // the medium's damage: the record still vouches
    escribir(5000, "antes");                       // the window's save: its own state now
    ASSERT_EQ(filas("a = 5000"), 1);
    Proceso lector([] {
        auto con = core::sqlite_context::abrir_lector(core::database::DB_PATH());
        try {
            (void)contar(con, "SELECT SUM(LENGTH(b)) FROM relleno");
        } catch (const std::exception& e) {
            core::plataforma::avisar_si_dano(e);
            throw;
        }
    });
    const auto [completas_lector, error_lector] = lector.esperar();
    ASSERT_NE(error_lector, "") << "la lectura del otro proceso debía encontrar el daño";
    EXPECT_FALSE(reg::leer_aval(pruebas::leer_archivo(ruta_registro())));
    const std::string guardado = mensaje_de([] { escribir(5001, "después"); });
    EXPECT_EQ(guardado.rfind("SQLite integrity_check: ", 0), 0u) << guardado;
    EXPECT_EQ(leer().rfind("SQLite integrity_check: ", 0), 0u);
    EXPECT_EQ(filas("a = 5001"), 0);
    bd::detalle::olvidar_verificaciones();  // this thread is no window's any longer
}

// Three processes meet a store nobody vouches for (copied, its record gone)
// while the first of them checks it in full: the window's start, a console
// writer and a console reader. The others wait for its answer and take it:
// one full check in all, every process passed on a sound store, every one
// refused on a damaged one.
TEST(GuardiaRegistroEscritura, UnaBaseSinAvalConTresProcesosSeVerificaUnaVez) {
    for (const bool danada : {false, true}) {
        SCOPED_TRACE(danada ? "dañada" : "sana");
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        core::database::conectar().exec("CREATE INDEX idx_relleno_b ON relleno(b)");
        bd::registrar_escritura_propia();
        // Index entries that no longer match their rows: only the full check sees it.
        if (danada) ASSERT_TRUE(almacen_prueba::cambiar_clave_de_indice(core::database::DB_PATH(), "idx_relleno_b"));
        fs::remove(ruta_registro());
        // Each process tells the test when it starts a full check (then holds
        // it until told) and when it waits for another's.
        int avisos[2], sueltas[2];
        ASSERT_EQ(::pipe(avisos), 0);
        ASSERT_EQ(::pipe(sueltas), 0);
        const auto vigilado = [&](std::function<void()> cuerpo) {
            return [&avisos, &sueltas, cuerpo] {
                ::close(avisos[0]);
                ::close(sueltas[1]);
                bd::detalle::al_empezar_verificacion_completa = [&] {
                    (void)!::write(avisos[1], "E", 1);
                    char c;
                    (void)!::read(sueltas[0], &c, 1);
                };
                bd::detalle::al_esperar_comprobacion = [&] { (void)!::write(avisos[1], "W", 1); };
                cuerpo();
            };
        };
        std::vector<std::unique_ptr<Proceso>> procesos;
        procesos.push_back(std::make_unique<Proceso>(vigilado([] {
            (void)bd::preparar_arranque();
            (void)bd::verificar_integridad();
        })));
        procesos.push_back(std::make_unique<Proceso>(vigilado([] { escribir(5000, "consola"); })));
        procesos.push_back(std::make_unique<Proceso>(vigilado([] { bd::comprobar_para_lectura(); })));
        ::close(avisos[1]);
        ::close(sueltas[0]);
        // One check started and two processes waiting for it, or a minute.
        int empezadas = 0, esperas = 0;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while ((empezadas < 1 || esperas < 2) && std::chrono::steady_clock::now() < limite) {
            pollfd p{avisos[0], POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char c;
            if (::read(avisos[0], &c, 1) != 1) break;
            (c == 'E' ? empezadas : esperas) += 1;
        }
        EXPECT_EQ(empezadas, 1);
        EXPECT_EQ(esperas, 2);
        (void)!::write(sueltas[1], "sss", 3);  // enough for any check, a wrong second one included
        int completas = 0;
        for (auto& p : procesos) {
            const auto [suyas, error] = p->esperar();
            completas += suyas;
            if (danada) EXPECT_EQ(error.rfind("SQLite integrity_check: ", 0), 0u) << error;
            else EXPECT_EQ(error, "");
        }
        ::close(avisos[0]);
        ::close(sueltas[1]);
        EXPECT_EQ(completas, 1);
        EXPECT_EQ(filas("a = 5000"), danada ? 0 : 1);
    }
}

// A commit waits for the record's lock holding SQLite's write lock: a DORVA
// process stopped while holding the record would hold every writer. Past a
// short wait the commit goes on unrecorded; the next process checks it once.
TEST(GuardiaRegistroEscritura, UnaConfirmacionNoEsperaSinFinAlRegistro) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    const std::string antes = pruebas::leer_archivo(ruta_registro());
    std::promise<void> abierta, tomado, soltar;
    // The writer passed its gate, then another holds the record until told.
    auto escrita = std::async(std::launch::async, [&] {
        auto con = core::database::conectar();
        abierta.set_value();
        tomado.get_future().wait();
        con.exec("INSERT INTO relleno VALUES (5000, 'sin registro')");
    });
    abierta.get_future().wait();
    auto otro = std::async(std::launch::async, [&] {
        const reg::CandadoRegistro candado(core::database::DB_PATH(), reg::CandadoRegistro::Modo::exclusivo);
        tomado.set_value();
        soltar.get_future().wait();
    });
    const bool a_tiempo = escrita.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    soltar.set_value();
    otro.get();
    escrita.get();
    EXPECT_TRUE(a_tiempo);
    EXPECT_EQ(filas("a = 5000"), 1);
    EXPECT_EQ(pruebas::leer_archivo(ruta_registro()), antes);  // nothing recorded under another's lock
    bd::detalle::olvidar_verificaciones();
    const int completas = bd::detalle::verificaciones_completas();
    EXPECT_EQ(leer(), "");
    escribir(5001, "después");
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas + 1);
}

// A commit of the thread that must keep painting (the window's) never waits
// for the record inside its COMMIT: the record's lock, taken by another DORVA
// process after the write began, is waited for through that thread's own
// wait before the COMMIT, and the commit is recorded as DORVA's once it is
// free.
TEST(GuardiaRegistroEscritura, LaConfirmacionDelHiloDeLaVentanaEsperaElRegistroAntesDeConfirmar) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    namespace sc = core::sqlite_context;
    std::atomic<bool> tomado{false}, soltar{false};
    int esperas = 0;
    sc::fijar_espera_sin_bloquear([&](std::string_view, const std::function<sc::Intento()>& intentar) {
        ++esperas;
        soltar = true;  // the other process lets the record go once the wait began
        while (intentar() == sc::Intento::esperar) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    struct Quitar {
        ~Quitar() { core::sqlite_context::fijar_espera_sin_bloquear({}); }
    } quitar;
    {
        auto con = core::database::conectar();
        sc::Transaccion t(con, sc::Transaccion::Modo::inmediata);
        con.exec("INSERT INTO relleno VALUES (90077, 'x')");
        std::thread otro([&] {
            const reg::CandadoRegistro candado(core::database::DB_PATH(), reg::CandadoRegistro::Modo::exclusivo);
            tomado = true;
            const auto hasta = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            while (!soltar && std::chrono::steady_clock::now() < hasta)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        while (!tomado) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        t.confirmar();
        otro.join();
    }
    EXPECT_EQ(esperas, 1);
    // Recorded: a later process reads it with no full check.
    bd::detalle::olvidar_verificaciones();
    const int completas = bd::detalle::verificaciones_completas();
    EXPECT_EQ(almacen_prueba::leer_relleno(), "");
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);
    EXPECT_EQ(almacen_prueba::filas_de_relleno("a = 90077"), 1);
}

// The record is replaced whole at each write, and its lock goes with it:
// while the writer holds it, whoever opens the record's path then finds it
// locked (another process's lock as well as another task's), its text is
// the writer's last, and once let go the record is taken at once.
TEST(GuardiaRegistroEscritura, ElCandadoPasaAlRegistroQueLoReemplaza) {
    namespace reg = core::bootstrap_bd::registro;
    pruebas::nueva_carpeta_aplicacion();
    std::filesystem::create_directories(core::database::DATA_DIR());
    const auto bd = core::database::DB_PATH();
    const auto ruta = reg::ruta_registro(bd);
    const auto nodo = [&] {
        struct stat st {};
        return ::stat(ruta.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    // Held by another process: a fork trying the path's file without waiting.
    const auto ajeno_lo_toma = [&] {
        const pid_t hijo = ::fork();
        if (hijo == 0) {
            const int fd = ::open(ruta.c_str(), O_RDWR);
            std::_Exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int estado = 0;
        ::waitpid(hijo, &estado, 0);
        return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
    };
    {
        const reg::CandadoRegistro candado(bd, reg::CandadoRegistro::Modo::exclusivo);
        ASSERT_TRUE(candado.tomado());
        for (const char* texto : {"uno\n", "dos\n"}) {
            const auto antes = nodo();
            ASSERT_TRUE(candado.escribir(texto));
            EXPECT_NE(nodo(), antes);  // a new file took the record's name
            EXPECT_EQ(candado.texto(), texto);
            EXPECT_EQ(pruebas::leer_archivo(ruta), texto);
            EXPECT_FALSE(ajeno_lo_toma());
            std::thread otra([&] {
                const reg::CandadoRegistro intento(bd, reg::CandadoRegistro::Modo::compartido, false);
                EXPECT_FALSE(intento.tomado());
            });
            otra.join();
        }
    }
    EXPECT_TRUE(ajeno_lo_toma());
    const reg::CandadoRegistro despues(bd, reg::CandadoRegistro::Modo::compartido, false);
    ASSERT_TRUE(despues.tomado());
    EXPECT_EQ(despues.texto(), "dos\n");
}

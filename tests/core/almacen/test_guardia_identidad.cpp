// The record names the store it vouches for: a store put in its place that
// is not that one (another folder's, one whose identity was taken away, a
// copy from before the store counted DORVA's commits) is refused as a store
// that lost commits is, in every process and in `verificar`, until the user
// accepts it, and the record keeps naming the store DORVA saved. A folder
// that knows no store (its record removed too), a whole folder restored and
// a store DORVA begins anew beside an old record each go on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/bootstrap_bd_registro.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/errores.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/datos/estado_datos.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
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
fs::path ruta_registro() { return reg::ruta_registro(ruta_base()); }

// A load of DORVA's, reaching `hasta`, recorded as its own.
void cargar(const char* hasta) {
    {
        auto con = core::database::conectar();
        sc::Transaccion t(con, sc::Transaccion::Modo::inmediata);
        con.exec("INSERT OR IGNORE INTO empresas (empresa_id, nombre) VALUES (1, 'E')");
        con.exec(std::string("INSERT INTO cargas (empresa_id, nombre_archivo, fecha_maxima) VALUES (1, 'v.csv', '") +
                 hasta + "')");
        t.confirmar();
    }
    bd::registrar_escritura_propia();
}

// A follow-up's write: "" when stored, else what refused it.
std::string escrito(int a) {
    try {
        auto con = core::database::conectar();
        sc::Transaccion t(con, sc::Transaccion::Modo::inmediata);
        con.exec("INSERT INTO relleno VALUES (" + std::to_string(a) + ", 'x')");
        t.confirmar();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The header's big-endian field at `desplazamiento` of a store's bytes.
void poner_campo(std::string& bytes, std::size_t desplazamiento, std::uint32_t valor) {
    for (int i = 0; i < 4; ++i) bytes[desplazamiento + i] = static_cast<char>((valor >> (8 * (3 - i))) & 0xff);
}
constexpr std::size_t USER_VERSION = 60;
constexpr std::size_t APPLICATION_ID = 68;

// The store's bytes put in place of the store, its log gone (as a copy of
// another folder's store moved in leaves it).
void poner_base(const std::string& bytes) {
    std::error_code e;
    fs::remove(ruta_log(), e);
    fs::remove(ruta_base().string() + "-shm", e);
    pruebas::escribir_archivo(ruta_base(), bytes);
}

// The first leaf page of the table `tabla` in the store file.
long long hoja_de(const char* tabla) {
    SQLite::Database con(ruta_base().string(), SQLite::OPEN_READONLY);
    SQLite::Statement q(con, "SELECT min(pageno) FROM dbstat WHERE name = ? AND pagetype = 'leaf'");
    q.bind(1, tabla);
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

// Frames the store's write-ahead log holds (past its header), whoever wrote them.
std::uintmax_t marcos_del_log() {
    std::error_code e;
    const auto bytes = fs::file_size(ruta_log(), e);
    return e || bytes <= 32 ? 0 : (bytes - 32) / (24 + 4096);
}

std::uint32_t id_de_la_base() {
    SQLite::Database con(ruta_base().string(), SQLite::OPEN_READONLY);
    return static_cast<std::uint32_t>(contar(con, "PRAGMA application_id"));
}

std::uint32_t id_registrado() {
    const auto sello = reg::leer(pruebas::leer_archivo(ruta_registro())).sello;
    return sello ? sello->id : 0;
}

}  // namespace

TEST(GuardiaIdentidad, UnaBaseQueNoEsLaRegistradaSeRechazaHastaAceptarla) {
    enum class Se { rechaza_otra, rechaza_perdida, acepta };
    // A vouched store with the loads A and B: the store's bytes after A, and
    // the store and its record after B.
    struct Antes {
        std::string copia_a, base_b, registro_b;
    };
    struct Caso {
        const char* nombre;
        std::function<void(const Antes&)> cambiar;  // leaves the swap in place
        Se se;
        int completas = 0;  // full checks before an accepted store is read and written
    };
    const std::vector<Caso> casos{
        {"la base de otra carpeta (otra identificación)",
         [](const Antes& a) {
             std::string otra = a.copia_a;
             poner_campo(otra, APPLICATION_ID, 0x5eed1234);
             poner_base(otra);
         },
         Se::rechaza_otra},
        {"la misma base con su identificación en 0",
         [](const Antes& a) {
             std::string sin_id = a.base_b;
             poner_campo(sin_id, APPLICATION_ID, 0);
             poner_base(sin_id);
         },
         Se::rechaza_otra},
        {"una copia de antes de la cuenta (identificación y cuenta en 0)",
         [](const Antes& a) {
             std::string vieja = a.copia_a;
             poner_campo(vieja, APPLICATION_ID, 0);
             poner_campo(vieja, USER_VERSION, 0);
             poner_base(vieja);
         },
         Se::rechaza_otra},
        {"la misma base con su cuenta en 0",
         [](const Antes& a) {
             std::string sin_cuenta = a.base_b;
             poner_campo(sin_cuenta, USER_VERSION, 0);
             poner_base(sin_cuenta);
         },
         Se::rechaza_perdida},
        {"la base de otra carpeta, y el registro quitado",
         [](const Antes& a) {
             std::string otra = a.copia_a;
             poner_campo(otra, APPLICATION_ID, 0x5eed1234);
             poner_base(otra);
             fs::remove(ruta_registro());
         },
         Se::acepta, 1},
        {"la carpeta data entera de una copia (base y registro)",
         [](const Antes& a) {
             poner_base(a.base_b);
             pruebas::escribir_archivo(ruta_registro(), a.registro_b);
         },
         Se::acepta, 1},
        {"apartada la base, DORVA empieza una nueva junto al registro anterior",
         [](const Antes&) {
             std::error_code e;
             for (const char* fin : {"", "-wal", "-shm"}) fs::remove(ruta_base().string() + fin, e);
             almacen_prueba::Captura c;
             (void)bd::asegurar_base_actual();
             auto con = core::database::conectar();
             con.exec("CREATE TABLE relleno (a INTEGER PRIMARY KEY, b TEXT)");
         },
         Se::acepta},
        {"apartada la base, la nueva se corta antes de que el registro la nombre",
         [](const Antes&) {
             std::error_code e;
             for (const char* fin : {"", "-wal", "-shm"}) fs::remove(ruta_base().string() + fin, e);
             almacen_prueba::Captura c;
             // As a process killed once its store exists, before its record does.
             bd::detalle::al_reconocer_nueva = [] { throw std::runtime_error("corte"); };
             EXPECT_THROW((void)bd::asegurar_base_actual(), std::runtime_error);
             bd::detalle::al_reconocer_nueva = nullptr;
             ASSERT_TRUE(fs::exists(ruta_base()));
             bd::detalle::olvidar_verificaciones();
             auto con = core::database::conectar();
             con.exec("CREATE TABLE relleno (a INTEGER PRIMARY KEY, b TEXT)");
         },
         Se::acepta, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        Antes antes;
        cargar("2026-10-31");
        antes.copia_a = pruebas::leer_archivo(ruta_base());
        cargar("2026-11-30");
        antes.base_b = pruebas::leer_archivo(ruta_base());
        antes.registro_b = pruebas::leer_archivo(ruta_registro());
        const std::uint32_t id = id_registrado();
        ASSERT_NE(id, 0u);
        caso.cambiar(antes);
        if (HasFatalFailure()) return;
        if (caso.se == Se::acepta) {
            bd::detalle::olvidar_verificaciones();
            const int completas = bd::detalle::verificaciones_completas();
            EXPECT_EQ(leer_relleno(), "");
            EXPECT_EQ(escrito(9000), "");
            EXPECT_EQ(bd::detalle::verificaciones_completas() - completas, caso.completas);
            bd::detalle::olvidar_verificaciones();
            EXPECT_EQ(leer_relleno(), "");
            EXPECT_EQ(filas_de_relleno("a = 9000"), 1);
            continue;
        }
        const std::string_view inicio =
            caso.se == Se::rechaza_otra ? core::plataforma::INICIO_OTRA_BASE : core::plataforma::INICIO_PERDIDA;
        const auto es_la_negativa = [&](const std::string& error) {
            return error.rfind(std::string(inicio), 0) == 0 &&
                   error.find("lo que DORVA guardó: 2 cargas, con datos hasta el 30/11/2026") != std::string::npos &&
                   error.find("el último cambio de DORVA se guardó el ") != std::string::npos &&
                   error.find("dorva-consola verificar --aceptar-copia") != std::string::npos;
        };
        // This process, a later one and the full check all refuse it; nothing is stored.
        for (int proceso = 0; proceso < 2; ++proceso) {
            bd::detalle::olvidar_verificaciones();
            EXPECT_TRUE(es_la_negativa(leer_relleno())) << leer_relleno();
            EXPECT_TRUE(es_la_negativa(escrito(9001))) << escrito(9001);
        }
        bd::detalle::olvidar_verificaciones();
        const std::string verificado = mensaje_de([] { (void)bd::verificar_integridad_completa(); });
        EXPECT_TRUE(es_la_negativa(verificado)) << verificado;
        EXPECT_EQ(filas_de_relleno("a >= 9000"), 0);
        EXPECT_EQ(id_registrado(), id);  // the record still names the store DORVA saved
        // Told as what happened, never as damage.
        const core::plataforma::ErrorEjecucion error(verificado);
        EXPECT_EQ(core::plataforma::describir(error), verificado);
        EXPECT_TRUE(core::plataforma::es_dano(error));
        // The user's word: the store as it stands is the one to go on with.
        bd::detalle::olvidar_verificaciones();
        EXPECT_EQ(bd::verificar_integridad_completa(true), "ok");
        EXPECT_TRUE(reg::leer(pruebas::leer_archivo(ruta_registro())).aval);  // it vouches for it now
        EXPECT_EQ(escrito(9002), "");
        EXPECT_EQ(id_registrado(), id_de_la_base());  // and names it from then on
        bd::detalle::olvidar_verificaciones();
        EXPECT_EQ(leer_relleno(), "");
        EXPECT_EQ(escrito(9003), "");
        EXPECT_EQ(filas_de_relleno("a >= 9002"), 2);
    }
}

// A load id DORVA reported names that load only: an older copy put back
// after the second load and accepted hands out 3 to its next load, never
// the lost load's 2, whether it carries the store's count or predates it.
// An earlier version's record line, without the highest id, still reads.
TEST(GuardiaIdentidad, UnaCopiaAceptadaNoVuelveADarElIdDeUnaCargaPerdida) {
    struct Caso {
        const char* nombre;
        bool sin_cuenta;  // the copy's identity and count put at 0
    };
    for (const Caso caso :
         {Caso{"una copia con la cuenta de DORVA", false}, Caso{"una copia de antes de la cuenta", true}}) {
        SCOPED_TRACE(caso.nombre);
        const auto carpeta = pruebas::nueva_carpeta_aplicacion();
        const auto generado =
            pruebas::escribir_historial(carpeta, 23, 1500, 12, 30, 2, 6, core::plataforma::Fecha(2024, 7, 31));
        const auto [historial, julio] = pruebas::partir(generado, "07/2024");
        almacen_prueba::Captura c;
        const auto ids = [] {
            auto con = sc::abrir_lector(ruta_base());
            SQLite::Statement q(con,
                                "SELECT group_concat(carga_id, ',') FROM (SELECT carga_id FROM cargas ORDER BY 1)");
            return q.executeStep() ? q.getColumn(0).getString() : std::string();
        };
        ASSERT_EQ(core::importador::importar_archivo(historial, "EMPRESA PRUEBA"),
                  core::importador::IMPORTACION_COMPLETA);
        bd::registrar_escritura_propia();
        std::string copia = pruebas::leer_archivo(ruta_base());
        ASSERT_EQ(core::importador::importar_archivo(julio, "EMPRESA PRUEBA"), core::importador::IMPORTACION_COMPLETA);
        bd::registrar_escritura_propia();
        ASSERT_EQ(ids(), "1,2");
        const std::string registro = pruebas::leer_archivo(ruta_registro());
        const auto sello = reg::leer(registro).sello;
        ASSERT_TRUE(sello);
        EXPECT_EQ(sello->carga_maxima, 2);
        const auto sufijo = registro.rfind(" carga 2 huella ");
        ASSERT_NE(sufijo, std::string::npos);
        EXPECT_EQ(sello->huella, std::stoul(registro.substr(sufijo + 16)));
        const auto anterior = reg::leer(registro.substr(0, sufijo) + "\n").sello;
        ASSERT_TRUE(anterior);
        EXPECT_EQ(anterior->n, sello->n);
        EXPECT_EQ(anterior->carga_maxima, 0);

        if (caso.sin_cuenta) {
            poner_campo(copia, APPLICATION_ID, 0);
            poner_campo(copia, USER_VERSION, 0);
        }
        poner_base(copia);
        bd::detalle::olvidar_verificaciones();
        const std::string negativa = mensaje_de([] { (void)bd::verificar_integridad_completa(); });
        EXPECT_EQ(negativa.rfind(std::string(caso.sin_cuenta ? core::plataforma::INICIO_OTRA_BASE
                                                             : core::plataforma::INICIO_PERDIDA),
                                 0),
                  0u)
            << negativa;
        // The copy with a page of its sales damaged: refused as damage, and
        // left as it was, nothing written before the check (no frame in its
        // log, the sequence's page and the header as they were).
        ASSERT_TRUE(almacen_prueba::cambiar_pagina_con_tiempo_devuelto(hoja_de("ventas")));
        const std::string danada = pruebas::leer_archivo(ruta_base());
        bd::detalle::olvidar_verificaciones();
        const std::string dano = mensaje_de([] { (void)bd::verificar_integridad_completa(true); });
        EXPECT_NE(dano.find("SQLite integrity_check"), std::string::npos) << dano;
        EXPECT_EQ(pruebas::leer_archivo(ruta_base()), danada);
        EXPECT_EQ(marcos_del_log(), 0u);
        poner_base(copia);
        // An acceptance cut before its check, or after the commit that raised
        // the sequence and before its record: the store stays refused as it was.
        for (auto* corte :
             {&bd::detalle::al_empezar_verificacion_completa, &bd::detalle::al_alzar_secuencia_aceptada}) {
            *corte = [] { throw std::runtime_error("corte"); };
            EXPECT_THROW((void)bd::verificar_integridad_completa(true), std::runtime_error);
            *corte = nullptr;
            bd::detalle::olvidar_verificaciones();
            const std::string sigue = mensaje_de([] { (void)bd::verificar_integridad_completa(); });
            EXPECT_EQ(sigue.rfind(negativa.substr(0, negativa.find(':')), 0), 0u) << sigue;
        }
        EXPECT_GT(marcos_del_log(), 0u);  // the raise the second cut left
        bd::detalle::olvidar_verificaciones();
        EXPECT_EQ(bd::verificar_integridad_completa(true), "ok");
        EXPECT_EQ(ids(), "1");
        ASSERT_EQ(core::importador::importar_archivo(julio, "EMPRESA PRUEBA"), core::importador::IMPORTACION_COMPLETA);
        EXPECT_EQ(ids(), "1,3");
    }
}

// An older copy put back and accepted, which lost only a commit that moved
// no sales and no run (an assignment), reads as another state of the data:
// the signature the window's screens compare is not the one they last saw.
TEST(GuardiaIdentidad, UnaCopiaAceptadaCambiaLaFirmaDeLosDatos) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto generado =
        pruebas::escribir_historial(carpeta, 29, 900, 8, 20, 2, 6, core::plataforma::Fecha(2024, 7, 31));
    almacen_prueba::Captura c;
    ASSERT_EQ(core::importador::importar_archivo(generado, "EMPRESA PRUEBA"), core::importador::IMPORTACION_COMPLETA);
    bd::registrar_escritura_propia();
    const std::string copia = pruebas::leer_archivo(ruta_base());
    {
        auto con = core::database::conectar();
        sc::Transaccion t(con, sc::Transaccion::Modo::inmediata);
        con.exec("CREATE TABLE relleno (a INTEGER PRIMARY KEY, b TEXT)");
        t.confirmar();
    }
    bd::registrar_escritura_propia();
    const auto vista = core::servicios::estado_datos::leer_firma_datos(1);
    ASSERT_TRUE(vista);
    poner_base(copia);
    bd::detalle::olvidar_verificaciones();
    EXPECT_EQ(bd::verificar_integridad_completa(true), "ok");
    const auto ahora = core::servicios::estado_datos::leer_firma_datos(1);
    ASSERT_TRUE(ahora);
    EXPECT_EQ(std::tie(ahora->ultima_ejecucion, ahora->lineas, ahora->ultima_venta_id, ahora->ultima_fecha),
              std::tie(vista->ultima_ejecucion, vista->lineas, vista->ultima_venta_id, vista->ultima_fecha));
    EXPECT_NE(*ahora, *vista);
}

// A record that cannot be opened or locked beside the store: no check goes
// on without it, the read and the write are refused with the reason.
TEST(GuardiaIdentidad, SinPoderAbrirElRegistroNoSeLeeNiSeGuarda) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    // A record no process can open, whoever runs it: a link to itself.
    fs::remove(ruta_registro());
    fs::create_symlink(ruta_registro().filename(), ruta_registro());
    const std::string negativa = reg::mensaje_registro_inaccesible(ELOOP);
    for (int proceso = 0; proceso < 2; ++proceso) {
        bd::detalle::olvidar_verificaciones();
        EXPECT_EQ(leer_relleno(), negativa);
        EXPECT_EQ(escrito(9100), negativa);
    }
    EXPECT_EQ(filas_de_relleno("a = 9100"), 0);
}

// Each refusal of the record names the cause the system gave and its own
// remedy (the permissions only for a permission), and says what was done:
// nothing before a step's first commit; after it (the analysis of a stored
// load), what was left to save, never that nothing was saved. Each may be
// asked again unchanged.
TEST(GuardiaIdentidad, LaNegativaDelRegistroNombraLaCausaYLoQueSeGuardo) {
    struct Caso {
        int error;
        const char* causa;
    };
    for (const Caso& c : {Caso{ENOSPC, "no queda espacio en el disco"}, Caso{EIO, "error de entrada/salida"},
                          Caso{EACCES, "no tiene permiso"}, Caso{EPERM, "no tiene permiso"},
                          Caso{ENOENT, "la carpeta data no existe"}, Caso{EROFS, "solo lectura"}}) {
        SCOPED_TRACE(c.error);
        const bool permiso = c.error == EACCES || c.error == EPERM;
        for (const bool tras_confirmar : {false, true}) {
            std::optional<reg::TrasUnaConfirmacion> tras;
            if (tras_confirmar) tras.emplace();
            for (const std::string& m :
                 {reg::mensaje_registro_inaccesible(c.error), reg::mensaje_registro_sin_escribir(c.error),
                  reg::mensaje_registro_ocupado(6000, "Otro programa")}) {
                SCOPED_TRACE(m);
                EXPECT_TRUE(reg::es_rechazo_del_registro(m));
                if (m.find("Otro programa") == std::string::npos) {
                    EXPECT_NE(m.find(c.causa), std::string::npos);
                    EXPECT_EQ(m.find("Revisa los permisos") != std::string::npos, permiso);
                }
                const bool nada = m.find("no se leyó ni se guardó nada") != std::string::npos;
                // A commit refused says that one change went unsaved, wherever it falls.
                EXPECT_EQ(nada, !tras_confirmar && m.find("No se pudo escribir") == std::string::npos);
                if (tras_confirmar) EXPECT_EQ(m.find("no se guardó nada"), std::string::npos);
            }
        }
    }
}

// A store begun beside a record another process holds past the wait is not
// begun: nothing is created, and once the record is free the store is begun
// and known as DORVA's own.
TEST(GuardiaIdentidad, UnaBaseNuevaJuntoAUnRegistroRetenidoNoSeEmpieza) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    cargar("2026-10-31");
    std::error_code e;
    for (const char* fin : {"", "-wal", "-shm"}) fs::remove(ruta_base().string() + fin, e);
    reg::detalle::fijar_espera_registro_ms(300);
    struct Restaurar {
        ~Restaurar() { reg::detalle::fijar_espera_registro_ms(0); }
    } restaurar;
    almacen_prueba::Captura c;
    {
        std::atomic<bool> tomado{false}, soltar{false};
        std::thread otro([&] {
            const reg::CandadoRegistro candado(ruta_base(), reg::CandadoRegistro::Modo::exclusivo);
            tomado = true;
            while (!soltar) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        while (!tomado) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string error = mensaje_de([] { (void)bd::asegurar_base_actual(); });
        soltar = true;
        otro.join();
        EXPECT_EQ(error, reg::mensaje_registro_ocupado(300, "Otra tarea de este mismo proceso de DORVA"));
    }
    EXPECT_FALSE(fs::exists(ruta_base()));
    (void)bd::asegurar_base_actual();
    bd::detalle::olvidar_verificaciones();
    {
        auto con = core::database::conectar();
        con.exec("CREATE TABLE relleno (a INTEGER PRIMARY KEY, b TEXT)");
    }
    bd::registrar_escritura_propia();
    bd::detalle::olvidar_verificaciones();
    EXPECT_EQ(escrito(1), "");
    EXPECT_EQ(id_registrado(), id_de_la_base());
}

namespace {

// A follow-up's write in a process of its own, killed right after its commit
// as its record is about to be written; its exit status.
int escrito_y_cortado(int a) {
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        bd::detalle::olvidar_verificaciones();
        bd::detalle::antes_de_registrar_confirmacion = [] { std::_Exit(7); };
        (void)escrito(a);
        std::_Exit(0);
    }
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// The application folder `desde` as `a` anew (every file a new one).
void copiar_carpeta(const fs::path& desde, const fs::path& a) {
    fs::remove_all(a);
    fs::copy(desde, a, fs::copy_options::recursive);
}

// The store of the folder `desde` (file and log) put in place of the store of `a`.
void poner_base_de(const fs::path& desde, const fs::path& a) {
    for (const char* fin : {"", "-wal", "-shm"}) {
        const fs::path destino = a / "data" / (std::string("orbel_comercial.db") + fin);
        const fs::path origen = desde / "data" / (std::string("orbel_comercial.db") + fin);
        std::error_code e;
        fs::remove(destino, e);
        if (std::string(fin) != "-shm" && fs::exists(origen)) fs::copy_file(origen, destino);
    }
}

// This process goes on in the folder `carpeta`, as a new one would start there.
void en(const fs::path& carpeta) {
    core::plataforma::fijar_carpeta_aplicacion(carpeta);
    bd::detalle::olvidar_verificaciones();
}

}  // namespace

// A commit whose record a kill cut (the record's count one short of the
// store's, the commit announced in it) is this folder's own wherever the
// folder goes: in place, copied, restored from a tar archive, moved to
// another path. Two copies of that folder going on apart each refuse the
// other's store, whichever of them made a commit since.
TEST(GuardiaIdentidad, UnCambioCortadoAntesDeSuRegistroEsDeSuCarpetaDondeVaya) {
    const auto x = pruebas::nueva_carpeta_aplicacion("corte");
    almacen_prueba::base_con_relleno();
    cargar("2026-10-31");
    ASSERT_EQ(escrito_y_cortado(9000), 7);
    const auto sello = reg::leer(pruebas::leer_archivo(ruta_registro())).sello;
    ASSERT_TRUE(sello);
    {
        SQLite::Database con(ruta_base().string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(contar(con, "PRAGMA user_version"), sello->n + 1);  // the record trails by that commit
    }
    const fs::path cortada = x.parent_path() / "cortada";
    copiar_carpeta(x, cortada);
    const auto citar = [](const fs::path& p) { return "'" + p.string() + "'"; };
    struct Lugar {
        const char* nombre;
        std::function<fs::path()> llevar;  // the cut folder where it goes now
    };
    const std::vector<Lugar> lugares{
        {"en su sitio", [&] { return x; }},
        {"copiada",
         [&] {
             copiar_carpeta(cortada, x.parent_path() / "copiada");
             return x.parent_path() / "copiada";
         }},
        {"restaurada de un archivo tar",
         [&] {
             const fs::path destino = x.parent_path() / "restaurada";
             fs::remove_all(destino);
             fs::create_directories(destino);
             const std::string orden = "tar -C " + citar(cortada) + " -cf " + citar(x.parent_path() / "copia.tar") +
                                       " . && tar -C " + citar(destino) + " -xf " +
                                       citar(x.parent_path() / "copia.tar");
             EXPECT_EQ(std::system(orden.c_str()), 0);
             return destino;
         }},
        {"movida a otra ruta",
         [&] {
             copiar_carpeta(cortada, x.parent_path() / "antes");
             fs::remove_all(x.parent_path() / "movida");
             fs::rename(x.parent_path() / "antes", x.parent_path() / "movida");
             return x.parent_path() / "movida";
         }},
    };
    for (const Lugar& lugar : lugares) {
        SCOPED_TRACE(lugar.nombre);
        en(lugar.llevar());
        EXPECT_EQ(leer_relleno(), "");
        EXPECT_EQ(escrito(9001), "");
        en(core::plataforma::carpeta_aplicacion());
        EXPECT_EQ(leer_relleno(), "");
        EXPECT_EQ(filas_de_relleno("a >= 9000"), 2);
    }

    // Two copies of the cut folder: one goes on, its store put in the other,
    // which made nothing since; then both went on.
    const fs::path a = x.parent_path() / "aparte-a", b = x.parent_path() / "aparte-b";
    copiar_carpeta(cortada, a);
    copiar_carpeta(cortada, b);
    en(a);
    ASSERT_EQ(escrito(9100), "");
    const fs::path b_quieta = x.parent_path() / "aparte-b-quieta";
    copiar_carpeta(b, b_quieta);
    poner_base_de(a, b_quieta);
    en(b_quieta);
    const std::string negada = leer_relleno();
    EXPECT_EQ(negada.rfind(std::string(core::plataforma::INICIO_OTRA_BASE), 0), 0u) << negada;
    EXPECT_NE(negada.find("cambios posteriores que no se hicieron en esta carpeta"), std::string::npos) << negada;
    EXPECT_EQ(escrito(9101), negada);
    en(b);
    ASSERT_EQ(escrito(9200), "");
    poner_base_de(b, a);
    en(a);
    const std::string otra = leer_relleno();
    EXPECT_EQ(otra.rfind(std::string(core::plataforma::INICIO_OTRA_BASE), 0), 0u) << otra;
    EXPECT_NE(otra.find("no es el que DORVA guardó aquí"), std::string::npos) << otra;
    EXPECT_EQ(filas_de_relleno("a >= 9100"), 1);  // the store of b, which is no longer a's
}

namespace {

// The schema step of a store being begun, held until told (the demo's state
// step runs inside it): the store exists, empty, its first commit not made.
std::atomic<bool> g_en_esquema{false}, g_seguir{false};
void esquema_retenido(SQLite::Database&) {
    g_en_esquema = true;
    while (!g_seguir) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

// A reader that comes while DORVA begins a store beside a record that named
// the store moved aside meets a store with nothing in it yet, not even a
// schema: it is the store being begun, read as the empty store it is, and
// that store is DORVA's own once begun.
TEST(GuardiaIdentidad, UnLectorJuntoALaBaseQueDorvaEmpiezaNoLaTomaPorOtra) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    cargar("2026-10-31");
    std::error_code e;
    for (const char* fin : {"", "-wal", "-shm"}) fs::remove(ruta_base().string() + fin, e);
    bd::detalle::olvidar_verificaciones();
    g_en_esquema = g_seguir = false;
    const bd::PasoEsquema previo = bd::registrar_paso_estado_demo(&esquema_retenido);
    struct Restaurar {
        bd::PasoEsquema previo;
        ~Restaurar() {
            g_seguir = true;
            bd::registrar_paso_estado_demo(previo);
        }
    } restaurar{previo};
    std::string creada;
    std::thread creador([&] { creada = mensaje_de([] { (void)bd::asegurar_base_actual(); }); });
    while (!g_en_esquema) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(ruta_base()));
    EXPECT_EQ(mensaje_de([] { bd::comprobar_para_lectura(); }), "(sin error)");
    EXPECT_EQ(mensaje_de([] { (void)bd::verificar_integridad_completa(); }), "(sin error)");
    g_seguir = true;
    creador.join();
    EXPECT_EQ(creada, "(sin error)");
    bd::detalle::olvidar_verificaciones();
    EXPECT_EQ(mensaje_de([] { (void)bd::verificar_integridad_completa(); }), "(sin error)");
    EXPECT_EQ(id_registrado(), id_de_la_base());
    bd::detalle::olvidar_verificaciones();
    cargar("2026-11-30");
    EXPECT_EQ(id_registrado(), id_de_la_base());
}

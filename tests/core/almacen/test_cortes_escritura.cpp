// Every write of DORVA's own survives a crash at any point, tested as SQLite
// tests its own: each step (a follow-up, a load, a new store's first import,
// the acceptance of a copy) runs in a process of its own that ends at one
// of its changes to the data folder's files, as a kill would, once for each
// of them. After each cut the store is DORVA's own in place, in a copy of
// the folder (`cp -a`) and in one restored from a `tar` archive: checked,
// and the next step stored; nothing committed before the cut is lost; and
// the store of a copy of the folder that went on apart, put in its place,
// is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/mensajes_error.hpp"
#include "core/plataforma/reemplazo.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "soporte/entorno.hpp"

namespace bd = core::bootstrap_bd;
namespace fs = std::filesystem;
using almacen_prueba::contar;
using almacen_prueba::mensaje_de;
using core::plataforma::detalle::Cambio;

namespace {

// ---- a step cut at one of its changes, in a process of its own

constexpr int CORTADO = 9;  // the child's status when it ended at its cut
constexpr int FALLIDO = 3;  // the step raised

// The child's count of its changes to the data folder. A run of writes to
// one file is one place to cut, at its first: a kill within the run leaves
// what a kill before its next change (its sync, another file) leaves to
// DORVA's logic, SQLite's own checksums taking care of a half-written log.
std::string g_datos;
long g_corte = 0;  // the change to end at (1: the first; 0: none)
long g_cambios = 0;
long g_marca = -1;  // the changes made when the step said its part to cut ended (-1: it did not say)
std::string g_ultimo;
Cambio g_ultimo_cambio = Cambio::sincronizar;

bool contar_y_cortar(const char* archivo, Cambio cambio) {
    if (std::string_view(archivo).rfind(g_datos, 0) != 0) return true;  // not the data folder's
    const bool seguida = cambio == Cambio::escribir && g_ultimo_cambio == Cambio::escribir && g_ultimo == archivo;
    g_ultimo = archivo;
    g_ultimo_cambio = cambio;
    if (seguida) return true;
    if (++g_cambios == g_corte) std::_Exit(CORTADO);
    return true;
}

// Said by a step's hook where the part of it to cut ends.
void marcar() {
    if (g_marca < 0) g_marca = g_cambios;
}

struct Fin {
    int estado = -1;   // CORTADO, 0 (the step ended) or FALLIDO
    long cambios = 0;  // the changes of a step that ended
    long marca = -1;   // and how many it had made when it said so (`marcar`)
};

// `paso` run in a process of its own (a new process: it remembers nothing
// of this one's checks), ended at its `corte`-th change; `al_empezar` runs
// first, there (it installs a hook that marks).
Fin en_proceso(long corte, const std::function<void()>& paso, const std::function<void()>& al_empezar) {
    int tubo[2];
    if (::pipe(tubo) != 0) return {};
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        ::close(tubo[0]);
        g_datos = core::database::DATA_DIR().string();
        g_corte = corte;
        g_cambios = 0;
        g_marca = -1;
        g_ultimo.clear();
        bd::detalle::olvidar_verificaciones();
        if (al_empezar) al_empezar();
        core::plataforma::detalle::fijar_corte(&contar_y_cortar);
        int estado = 0;
        try {
            almacen_prueba::Captura c;
            paso();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());  // what the test's failure shows
            estado = FALLIDO;
        }
        const long cuenta[2] = {g_cambios, g_marca};
        (void)!::write(tubo[1], cuenta, sizeof cuenta);
        std::_Exit(estado);
    }
    ::close(tubo[1]);
    Fin fin;
    long cuenta[2] = {0, -1};
    if (::read(tubo[0], cuenta, sizeof cuenta) == sizeof cuenta) {
        fin.cambios = cuenta[0];
        fin.marca = cuenta[1];
    }
    ::close(tubo[0]);
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    fin.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return fin;
}

// ---- folders

// The application folder `desde` as `a` anew (every file a new one).
void copiar_carpeta(const fs::path& desde, const fs::path& a) {
    fs::remove_all(a);
    fs::copy(desde, a, fs::copy_options::recursive);
}

std::string citar(const fs::path& p) { return "'" + p.string() + "'"; }

// The folder `desde` carried as the system's tools carry it: `cp -a`
// (times and all) or a `tar` archive restored.
fs::path llevada(const fs::path& desde, const fs::path& a, bool con_tar) {
    fs::remove_all(a);
    fs::create_directories(a);
    const fs::path archivo = a.string() + ".tar";
    const std::string orden = con_tar ? "tar -C " + citar(desde) + " -cf " + citar(archivo) + " . && tar -C " +
                                            citar(a) + " -xf " + citar(archivo)
                                      : "cp -a " + citar(desde) + "/. " + citar(a);
    EXPECT_EQ(std::system(orden.c_str()), 0) << orden;
    return a;
}

// The store of the folder `desde` (its file and log) put in place of the
// store of `a`, every file of the store of `a` gone.
void poner_base_de(const fs::path& desde, const fs::path& a) {
    for (const std::string fin : {"", "-wal", "-shm", "-journal"}) {
        const fs::path destino = a / "data" / ("orbel_comercial.db" + fin);
        const fs::path origen = desde / "data" / ("orbel_comercial.db" + fin);
        std::error_code e;
        fs::remove(destino, e);
        if ((fin.empty() || fin == "-wal") && fs::exists(origen)) fs::copy_file(origen, destino);
    }
}

// This process goes on in the folder `carpeta`, as a new one would start there.
void en(const fs::path& carpeta) {
    core::plataforma::fijar_carpeta_aplicacion(carpeta);
    bd::detalle::olvidar_verificaciones();
}

// ---- what a store holds

long long de_la_base(const std::string& sql) {
    if (!fs::exists(core::database::DB_PATH())) return 0;
    SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
    try {
        return contar(con, sql);
    } catch (const std::exception&) {
        return 0;  // a store without that table yet
    }
}

long long cargas() { return de_la_base("SELECT COUNT(*) FROM cargas"); }

// New files of the record that a cut left beside it, never renamed.
int restos_del_registro() {
    int n = 0;
    for (const auto& f : fs::directory_iterator(core::database::DATA_DIR()))
        n += f.path().filename().string().rfind(".orbel_comercial.db.integridad.", 0) == 0;
    return n;
}

// What the full check says of the store, as `dorva-consola verificar` runs it.
std::string verificada() {
    if (!fs::exists(core::database::DB_PATH())) return "(sin base)";
    return mensaje_de([] { (void)bd::verificar_integridad_completa(); });
}

bool rechazada(const std::string& mensaje) {
    return mensaje.rfind(std::string(core::plataforma::INICIO_OTRA_BASE), 0) == 0 ||
           mensaje.rfind(std::string(core::plataforma::INICIO_PERDIDA), 0) == 0;
}

// ---- the steps

std::string importado(const fs::path& archivo) {
    almacen_prueba::Captura c;
    try {
        const int r = core::importador::importar_archivo(archivo, "EMPRESA PRUEBA");
        return r == core::importador::IMPORTACION_COMPLETA ? "" : "importación: " + std::to_string(r);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A follow-up saved as the console saves it: a new process prepares the
// store, then records the case's state with the comment `nota`.
std::int64_t g_caso = 0;
std::string seguimiento(const std::string& nota) {
    almacen_prueba::Captura c;
    try {
        (void)bd::asegurar_base_actual();
        (void)core::servicios::oportunidades_unificadas::guardar_asignacion_y_estado(1, g_caso, "ANA", "EN_GESTION",
                                                                                     nota);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A case the follow-ups can be recorded on (its first follow-up saved).
bool elegir_caso() {
    std::vector<std::int64_t> ids;
    {
        SQLite::Database con(core::database::DB_PATH().string(), SQLite::OPEN_READONLY);
        SQLite::Statement q(con,
                            "SELECT oportunidad_id FROM oportunidades WHERE familia = 'RECUPERAR' AND ejecucion_id = "
                            "(SELECT MAX(ejecucion_id) FROM oportunidades) ORDER BY 1 LIMIT 30");
        while (q.executeStep()) ids.push_back(q.getColumn(0).getInt64());
    }
    for (const std::int64_t id : ids) {
        g_caso = id;
        if (seguimiento("n0").empty()) return true;
    }
    return false;
}

// A history split into the loads of its months.
struct Historia {
    fs::path base, mayo, junio, julio;
};
Historia historia(const fs::path& carpeta) {
    const auto generado =
        pruebas::escribir_historial(carpeta, 31, 900, 40, 30, 2, 6, core::plataforma::Fecha(2024, 7, 31));
    const auto partes = pruebas::partir_por_meses(generado, {"05/2024", "06/2024", "07/2024"});
    return {partes[0], partes[1], partes[2], partes[3]};
}

// The store moved aside, as a refusal advises.
void apartar_base(const fs::path& carpeta) {
    fs::create_directories(carpeta / "apartada");
    for (const char* fin : {"", "-wal", "-shm"}) {
        const fs::path f = core::database::DB_PATH().string() + fin;
        if (fs::exists(f)) fs::rename(f, carpeta / "apartada" / f.filename());
    }
}

// ---- one step, cut at each of its changes

struct Escenario {
    const char* nombre;
    std::function<void(const fs::path& carpeta)> preparar;  // the folder before the step
    std::function<void()> paso;                             // the step cut
    std::function<std::string()> siguiente;                 // the next step: "" when stored
    std::function<long long()> guardado;                    // what was committed: never less after a cut
    // Installs, in the step's process, the hook that marks where the part of
    // the step to cut ends (none: the whole step is cut), and how many of
    // its changes past the mark are cut too.
    std::function<void()> al_empezar = nullptr;
    long tras_marca = 0;
    // What the full check may say of the store a cut left ("(sin error)":
    // it passed), before the next step.
    std::function<bool(const std::string&)> admite = [](const std::string& v) { return v == "(sin error)"; };
    // A write refused where the store of the copy that went on apart was
    // put (none: the next step).
    std::function<std::string()> escritura = nullptr;
};

void cortar_en_cada_cambio(const Escenario& e) {
    SCOPED_TRACE(e.nombre);
    const fs::path x = pruebas::nueva_carpeta_aplicacion(std::string("cortes-") + e.nombre);
    const fs::path antes = x.string() + "-antes", aparte = x.string() + "-aparte";
    e.preparar(x);
    if (::testing::Test::HasFatalFailure()) return;
    copiar_carpeta(x, antes);
    // A copy of the folder, taken before the step, that went on apart.
    copiar_carpeta(antes, aparte);
    en(aparte);
    ASSERT_EQ(e.siguiente(), "");
    // The folder as it was before the step, back in place and checked by a
    // process of DORVA's (its files are new ones), as the step met it.
    const auto reponer = [&] {
        copiar_carpeta(antes, x);
        en(x);
        (void)verificada();
    };
    reponer();
    const Fin entero = en_proceso(0, e.paso, e.al_empezar);
    ASSERT_EQ(entero.estado, 0);
    long cortes = entero.cambios;
    if (e.al_empezar) {
        ASSERT_GE(entero.marca, 0);
        cortes = std::min(cortes, entero.marca + e.tras_marca);
    }
    ASSERT_GT(cortes, 2);
    for (long k = 1; k <= cortes; ++k) {
        SCOPED_TRACE("corte en el cambio " + std::to_string(k) + " de " + std::to_string(entero.cambios));
        reponer();
        const long long previo = e.guardado();
        ASSERT_EQ(en_proceso(k, e.paso, e.al_empezar).estado, CORTADO);
        // The store of the folder that went on apart, put in place of this one's.
        const fs::path intrusa = x.string() + "-intrusa";
        copiar_carpeta(x, intrusa);
        poner_base_de(aparte, intrusa);
        en(intrusa);
        EXPECT_TRUE(rechazada(verificada())) << verificada();
        EXPECT_TRUE(rechazada(e.escritura ? e.escritura() : e.siguiente()));
        // DORVA's own store where the cut left it, and carried elsewhere.
        const fs::path copiada = llevada(x, x.string() + "-cp", false);
        const fs::path restaurada = llevada(x, x.string() + "-tar", true);
        for (const fs::path& lugar : {copiada, restaurada, x}) {
            SCOPED_TRACE(lugar.filename().string());
            en(lugar);
            const std::string verificado = verificada();
            EXPECT_TRUE(e.admite(verificado)) << verificado;
            EXPECT_GE(e.guardado(), previo);
            EXPECT_EQ(e.siguiente(), "");
            EXPECT_GT(e.guardado(), previo);
            EXPECT_EQ(restos_del_registro(), 0);  // the next write of the record took them away
        }
        if (::testing::Test::HasFailure()) return;  // one cut told is enough
    }
}

}  // namespace

TEST(CortesDeEscritura, UnSeguimientoCortadoEnCadaCambio) {
    static int notas = 0;
    cortar_en_cada_cambio({
        "seguimiento",
        [](const fs::path& carpeta) {
            ASSERT_EQ(importado(historia(carpeta).base), "");
            ASSERT_TRUE(elegir_caso());
            ASSERT_EQ(seguimiento("n1"), "");
        },
        [] { (void)seguimiento("cortado"); },
        [] { return seguimiento("n" + std::to_string(++notas + 1)); },
        [] { return de_la_base("SELECT COUNT(*) FROM seguimiento WHERE comentario LIKE 'n%'"); },
    });
}

// A load cut at each change from its start to the first changes of its
// analysis: its commit, the record before and after it, and the fold of
// the log.
TEST(CortesDeEscritura, UnaCargaCortadaEnCadaCambio) {
    static Historia h;
    cortar_en_cada_cambio({
        "carga",
        [](const fs::path& carpeta) {
            h = historia(carpeta);
            ASSERT_EQ(importado(h.base), "");
            ASSERT_EQ(importado(h.mayo), "");
        },
        [] { (void)importado(h.junio); },
        [] { return importado(h.julio); },
        cargas,
        [] { core::importador::detalle::tras_confirmar = marcar; },
        8,
    });
}

// The store moved aside, the first import of a new one cut at each change
// of its preparation: its first commit, and the record that names the
// store begun.
TEST(CortesDeEscritura, LaPrimeraImportacionDeUnaBaseNuevaCortadaEnCadaCambio) {
    static Historia h;
    cortar_en_cada_cambio({
        "base-nueva",
        [](const fs::path& carpeta) {
            h = historia(carpeta);
            ASSERT_EQ(importado(h.base), "");
            apartar_base(carpeta);
        },
        [] { (void)importado(h.mayo); },
        [] { return importado(h.junio); },
        cargas,
        [] { bd::detalle::al_reconocer_nueva = marcar; },
        8,
        [](const std::string& v) { return v == "(sin error)" || v == "(sin base)"; },
    });
}

// An older copy of the store put back, refused, then accepted by the user
// (`verificar --aceptar-copia`), cut at each change: the copy stays refused
// as it was, or is accepted; accepting it again and the next load go on.
TEST(CortesDeEscritura, LaAceptacionDeUnaCopiaCortadaEnCadaCambio) {
    static Historia h;
    cortar_en_cada_cambio({
        "aceptacion",
        [](const fs::path& carpeta) {
            h = historia(carpeta);
            ASSERT_EQ(importado(h.base), "");
            bd::registrar_escritura_propia();  // the log folded into the file
            const std::string copia = pruebas::leer_archivo(core::database::DB_PATH());
            ASSERT_EQ(importado(h.mayo), "");
            std::error_code e;
            for (const char* fin : {"-wal", "-shm"}) fs::remove(core::database::DB_PATH().string() + fin, e);
            pruebas::escribir_archivo(core::database::DB_PATH(), copia);
            bd::detalle::olvidar_verificaciones();
            ASSERT_TRUE(rechazada(verificada()));
        },
        [] { (void)bd::verificar_integridad_completa(true); },
        [] {
            const std::string aceptada = mensaje_de([] { (void)bd::verificar_integridad_completa(true); });
            return aceptada == "(sin error)" ? importado(h.junio) : aceptada;
        },
        cargas,
        nullptr,
        0,
        [](const std::string& v) { return v == "(sin error)" || rechazada(v); },
        [] { return importado(h.junio); },
    });
}

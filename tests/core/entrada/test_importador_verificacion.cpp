// The import and the check of the store around it: the commit folds its log
// and vouches for the store it leaves, so the next process needs only the
// page check, and that check still refuses a store damaged since, with
// nothing stored (before the window's import begins; beside the console's,
// whose commit waits for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/entrada/importador.hpp"
#include "core/entrada/importador_confirmacion.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "soporte/entorno.hpp"

using namespace pruebas::importacion;
namespace fs = std::filesystem;
namespace bd = core::bootstrap_bd;

namespace {

std::string registro() { return pruebas::leer_archivo(core::database::DB_PATH().string() + ".integridad"); }

std::uintmax_t bytes_wal() {
    std::error_code e;
    const auto n = fs::file_size(core::database::DB_PATH().string() + "-wal", e);
    return e ? 0 : n;
}

}  // namespace

TEST(ImportadorVerificacion, LaCargaDejaLaBaseAvaladaYLaRevisionRapidaRechazaUnDanoPosterior) {
    pruebas::nueva_carpeta_aplicacion();
    bd::detalle::olvidar_verificaciones();
    almacen_prueba::Captura silencio;
    ASSERT_EQ(bd::asegurar_base_actual().integrity_check, "ok");

    // Enough lines for pages the damage below can hit away from the schema.
    std::vector<std::string> lineas;
    for (int i = 1; i <= 3000; ++i) {
        char linea[200];
        std::snprintf(linea, sizeof linea,
                      "2024-01-%02d,F-%d,Factura,Vigente,C%d,Cliente %d,V1,A%d,Producto %d,1,%d,%d", i % 28 + 1, i,
                      i % 40, i % 40, i % 60, i % 60, 100 + i, 116 + i);
        lineas.push_back(linea);
    }
    const auto ruta_enero = archivo("enero.csv", lineas);
    const Validado v = validar(ruta_enero);
    {
        core::importador::ConfirmacionCarga confirmacion(core::importador::Via::interfaz, ruta_enero, "EMPRESA PRUEBA",
                                                         v.hash);
        ASSERT_FALSE(confirmacion.duplicado());
        const auto carga = confirmacion.guardar(v.clasificado, v.propuestas, 3000, v.lecturas);
        // The counts read back after the log was folded agree with the insert.
        EXPECT_EQ(carga.ventas.filas_insertadas, 3000);
        EXPECT_EQ(carga.fila.lineas, 3000);
        EXPECT_EQ(carga.fila.lineas_venta.value_or(0) + carga.fila.lineas_ajuste.value_or(0), 3000);
        // What the commit left is vouched for: the log is empty and the
        // record names the file as it stands.
        EXPECT_EQ(bytes_wal(), 0u);
        EXPECT_EQ(registro().rfind("integridad-ok-v3 ", 0), 0u) << registro();
    }
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 3000);

    // A later process the same day runs no check; a day later, the page
    // check only, and the record keeps its time for the rest of that day.
    bd::detalle::olvidar_verificaciones();  // a later process
    const int completas = bd::detalle::verificaciones_completas();
    const int rapidas = bd::detalle::verificaciones_rapidas();
    EXPECT_EQ(bd::asegurar_base_actual().integrity_check, "ok");
    EXPECT_EQ(bd::detalle::verificaciones_rapidas(), rapidas);
    ASSERT_TRUE(bd::detalle::vencer_comprobacion_de_paginas());
    for (int proceso = 0; proceso < 2; ++proceso) {
        bd::detalle::olvidar_verificaciones();  // a later process
        EXPECT_EQ(bd::asegurar_base_actual().integrity_check, "ok");
    }
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);
    EXPECT_EQ(bd::detalle::verificaciones_rapidas(), rapidas + 1);

    // Damage under the vouched file state: the next import is refused by the
    // page check with its answer, and the store keeps every byte.
    const auto ruta = core::database::DB_PATH();
    const long long paginas = static_cast<long long>(fs::file_size(ruta) / 4096);
    ASSERT_GT(paginas, 60);
    ASSERT_TRUE(almacen_prueba::danar_pagina_sin_rastro(paginas - 20));
    ASSERT_TRUE(bd::detalle::vencer_comprobacion_de_paginas());
    const std::string bytes = pruebas::leer_archivo(ruta);
    bd::detalle::olvidar_verificaciones();  // a later process
    const auto febrero =
        archivo("febrero.csv", {"2024-02-05,F-9001,Factura,Vigente,C1,Cliente 1,V1,A1,Producto 1,1,10,11.6"});
    EXPECT_NE(almacen_prueba::mensaje_de([&] { importar(febrero); }).find("SQLite quick_check: "), std::string::npos);
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);
    EXPECT_EQ(pruebas::leer_archivo(ruta), bytes);
}

// The console import of a store vouched for by its record, whose preparation
// writes nothing: the page check runs on a thread of its own beside the
// import, and the commit waits for its answer.
namespace {

// What the import and its check did, in the order they did it.
class Sucesos {
public:
    Sucesos() {
        core::importador::detalle::punto_de_fallo = [this](std::string_view punto) { anotar(std::string(punto)); };
    }
    ~Sucesos() {
        core::importador::detalle::punto_de_fallo = nullptr;
        bd::detalle::antes_de_comprobar_en_curso = nullptr;
    }
    Sucesos(const Sucesos&) = delete;
    Sucesos& operator=(const Sucesos&) = delete;

    // The check left running waits, before it reads the store, until the
    // import reached `punto` (at most `hasta`; "" for not at all).
    void retener_comprobacion(std::string punto, std::chrono::seconds hasta) {
        bd::detalle::antes_de_comprobar_en_curso = [this, punto, hasta] {
            std::unique_lock<std::mutex> g(m_);
            cv_.wait_for(g, hasta, [&] {
                return punto.empty() || std::find(puntos_.begin(), puntos_.end(), punto) != puntos_.end();
            });
            puntos_.push_back("comprobación");
        };
    }
    void anotar(std::string punto) {
        {
            std::lock_guard<std::mutex> g(m_);
            puntos_.push_back(std::move(punto));
            verificaciones_.push_back(bd::detalle::verificaciones_rapidas() + bd::detalle::verificaciones_completas());
        }
        cv_.notify_all();
    }
    std::vector<std::string> puntos() {
        std::lock_guard<std::mutex> g(m_);
        return puntos_;
    }
    // The checks (page or full) this process had run when the import reached `punto`.
    int verificaciones_en(const std::string& punto) {
        std::lock_guard<std::mutex> g(m_);
        std::size_t k = 0;
        for (std::size_t i = 0; i < puntos_.size(); ++i) {
            if (puntos_[i] == "comprobación") continue;
            if (puntos_[i] == punto) return verificaciones_[k];
            ++k;
        }
        return -1;
    }
    // Where `punto` stands among what happened (-1 when it did not).
    long posicion(const std::string& punto) {
        const auto p = puntos();
        const auto i = std::find(p.begin(), p.end(), punto);
        return i == p.end() ? -1 : static_cast<long>(i - p.begin());
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> puntos_;
    std::vector<int> verificaciones_;  // one per point the import reached
};

std::filesystem::path febrero() {
    return archivo("febrero.csv", {"2024-02-05,F-9001,Factura,Vigente,C1,Cliente 1,V1,A1,Producto 1,1,10,11.6",
                                   "2024-02-06,F-9002,Factura,Vigente,C2,Cliente 2,V1,A2,Producto 2,2,20,23.2"});
}

int importar_por_consola(const std::filesystem::path& ruta) {
    almacen_prueba::Captura silencio;
    return core::importador::importar_archivo(ruta, "EMPRESA PRUEBA");
}

// Rows of the tables an import writes to (a damaged one reads "?").
std::string guardado() {
    std::string r;
    for (const char* tabla : {"empresas", "cargas", "clientes", "productos", "ventas"}) {
        std::string n;
        try {
            n = std::to_string(contar(std::string("SELECT COUNT(*) FROM ") + tabla));
        } catch (const std::exception&) {
            n = "?";
        }
        r += std::string(tabla) + "=" + n + " ";
    }
    return r;
}

}  // namespace

TEST(ImportadorVerificacion, LaConsolaConfirmaSoloTrasLaRespuestaDeLaComprobacion) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno();
    ASSERT_TRUE(bd::detalle::vencer_comprobacion_de_paginas());  // the page check is due
    bd::detalle::olvidar_verificaciones();                       // a later process
    const int rapidas = bd::detalle::verificaciones_rapidas();
    const int completas = bd::detalle::verificaciones_completas();
    {
        Sucesos s;
        // Held until the commit is done, or for two seconds when the commit
        // (rightly) waits for it.
        s.retener_comprobacion("confirmada", std::chrono::seconds(2));
        EXPECT_EQ(importar_por_consola(febrero()), core::importador::IMPORTACION_COMPLETA);
        const auto p = s.puntos();
        EXPECT_EQ(std::count(p.begin(), p.end(), "comprobación"), 1);  // left running, not run before
        EXPECT_LT(s.posicion("comprobación"), s.posicion("confirmada"));
        EXPECT_LT(s.posicion("empresa"), s.posicion("comprobación"));  // the transaction began beside it
        EXPECT_EQ(s.verificaciones_en("confirmada"), rapidas + completas + 1);
    }
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), 2);
    // The commit vouches for the store it leaves (the check's connection is
    // closed, so the log could be folded): a later process needs no full check.
    EXPECT_EQ(bytes_wal(), 0u);
    EXPECT_EQ(registro().rfind("integridad-ok-v3 ", 0), 0u) << registro();
    // It also carries the page check's time: a later process the same day
    // runs none.
    bd::detalle::olvidar_verificaciones();
    EXPECT_EQ(bd::asegurar_base_actual().integrity_check, "ok");
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);
    EXPECT_EQ(bd::detalle::verificaciones_rapidas(), rapidas + 1);
}

// Damage under the vouched file state, found while the import goes on: the
// import stores nothing and is refused with the check's answer, whether the
// damage lies where the import never reads, where its insert fails on it, or
// under a file already loaded.
TEST(ImportadorVerificacion, UnaBaseDanadaSeRechazaSinGuardarNadaAunqueLaComprobacionVayaAlLado) {
    struct Caso {
        const char* nombre;
        std::function<bool()> danar;
        const char* espera;  // how far the import goes before the check reads
        bool ya_cargado;     // the file was imported before the damage
        std::function<std::filesystem::path()> importar = febrero;
    };
    const auto danar_raiz = [](const char* tabla) {
        return [tabla] {
            return almacen_prueba::danar_pagina_sin_rastro(
                contar(std::string("SELECT rootpage FROM sqlite_master WHERE name='") + tabla + "'"));
        };
    };
    const std::vector<Caso> casos{
        {"página que la carga no lee", almacen_prueba::danar_relleno, "ventas", false},
        {"página que la carga escribe", danar_raiz("ventas"), "empresa", false},
        {"página de la empresa, al empezar la transacción", danar_raiz("empresas"), "", true},
        {"archivo ya cargado", almacen_prueba::danar_relleno, "empresa", true},
        {"archivo sin columnas de venta", almacen_prueba::danar_relleno, "empresa", false,
         [] {
             const auto ruta = core::plataforma::carpeta_aplicacion() / "otro.csv";
             pruebas::escribir_archivo(ruta, "Uno,Dos\n1,2\n");
             return ruta;
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        if (caso.ya_cargado) ASSERT_EQ(importar_por_consola(febrero()), core::importador::IMPORTACION_COMPLETA);
        ASSERT_TRUE(caso.danar());
        ASSERT_TRUE(bd::detalle::vencer_comprobacion_de_paginas());  // the page check is due
        const std::string antes = guardado();
        bd::detalle::olvidar_verificaciones();  // a later process
        const int completas = bd::detalle::verificaciones_completas();
        std::string error;
        {
            Sucesos s;
            s.retener_comprobacion(caso.espera, std::chrono::seconds(30));
            error = almacen_prueba::mensaje_de([&] { importar_por_consola(caso.importar()); });
            EXPECT_GT(s.posicion("comprobación"), s.posicion(caso.espera));
            if (*caso.espera) EXPECT_GE(s.posicion(caso.espera), 0);
            EXPECT_EQ(s.posicion("confirmada"), -1);
        }
        // The check's own answer, not the error the damage raised in the insert.
        EXPECT_EQ(error.rfind("SQLite quick_check: ", 0), 0u) << error;
        EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);
        EXPECT_EQ(guardado(), antes);
        // Recorded beside the store: a reader in a later process is told.
        EXPECT_EQ(registro().rfind("integridad-danada", 0), 0u) << registro();
        bd::detalle::olvidar_verificaciones();
        EXPECT_NE(almacen_prueba::mensaje_de([] { bd::comprobar_para_lectura(); }).find("quick_check"),
                  std::string::npos);
    }
}

// A store the record does not vouch for, or whose preparation writes, is
// checked before the import's transaction begins, as by any writer.
TEST(ImportadorVerificacion, SinAvalOConEsquemaPorEscribirLaConsolaCompruebaAntes) {
    struct Caso {
        const char* nombre;
        std::function<void(SQLite::Database&)> cambio;  // recorded as an own write
        bool borrar_registro;
        int completas;  // full checks the import runs
    };
    const std::vector<Caso> casos{
        {"registro borrado", {}, true, 1},
        {"índice que falta", [](SQLite::Database& con) { con.exec("DROP INDEX idx_equipo_asignaciones_clave"); }, false,
         0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno(caso.cambio);
        if (caso.borrar_registro) fs::remove(core::database::DB_PATH().string() + ".integridad");
        else ASSERT_TRUE(bd::detalle::vencer_comprobacion_de_paginas());  // the page check is due
        bd::detalle::olvidar_verificaciones();                            // a later process
        const int completas = bd::detalle::verificaciones_completas();
        const int antes = completas + bd::detalle::verificaciones_rapidas();
        Sucesos s;
        s.retener_comprobacion("confirmada", std::chrono::seconds(30));
        EXPECT_EQ(importar_por_consola(febrero()), core::importador::IMPORTACION_COMPLETA);
        EXPECT_EQ(s.posicion("comprobación"), -1);  // nothing left running
        EXPECT_EQ(s.verificaciones_en("empresa"), antes + 1);
        EXPECT_EQ(bd::detalle::verificaciones_completas() - completas, caso.completas);
    }
}

// Damage made under the vouched file state on the day its pages last passed:
// the insert that meets it brings the page check forward, in the window's
// import and in the console's. The import ends with the check's refusal,
// nothing stored, and readers of later processes are told.
TEST(ImportadorVerificacion, ElDanoQueEncuentraLaCargaAdelantaLaComprobacionDePaginas) {
    struct Caso {
        const char* nombre;
        std::function<std::string()> importar;  // the error it ends with
    };
    const std::vector<Caso> casos{
        {"ventana", [] { return almacen_prueba::mensaje_de([] { importar(febrero()); }); }},
        {"consola", [] { return almacen_prueba::mensaje_de([] { importar_por_consola(febrero()); }); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        pruebas::nueva_carpeta_aplicacion();
        almacen_prueba::base_con_relleno();
        ASSERT_TRUE(
            almacen_prueba::danar_pagina_sin_rastro(contar("SELECT rootpage FROM sqlite_master WHERE name='ventas'")));
        const std::string antes = guardado();
        bd::detalle::olvidar_verificaciones();  // a later process, the same day
        const int rapidas = bd::detalle::verificaciones_rapidas();
        const std::string error = caso.importar();
        EXPECT_EQ(error.rfind("SQLite quick_check: ", 0), 0u) << error;
        EXPECT_EQ(bd::detalle::verificaciones_rapidas(), rapidas + 1);
        EXPECT_EQ(guardado(), antes);
        EXPECT_EQ(registro().rfind("integridad-danada", 0), 0u) << registro();
        bd::detalle::olvidar_verificaciones();
        EXPECT_NE(almacen_prueba::mensaje_de([] { bd::comprobar_para_lectura(); }).find("quick_check"),
                  std::string::npos);
    }
}

// A change made outside DORVA while the console import's transaction is open
// (an index entry, the file's modification time put back), on the day the
// store's pages passed: the commit finds the store in a state no DORVA process
// left, checks it in full first and is refused with that check's answer;
// nothing is stored.
TEST(ImportadorVerificacion, UnCambioAjenoDuranteLaCargaDetieneSuConfirmacion) {
    pruebas::nueva_carpeta_aplicacion();
    almacen_prueba::base_con_relleno(
        [](SQLite::Database& con) { con.exec("CREATE INDEX idx_relleno_b ON relleno(b)"); });
    bd::detalle::olvidar_verificaciones();  // a later process, the same day
    const std::string antes = guardado();
    const int completas = bd::detalle::verificaciones_completas();
    std::string error;
    {
        Sucesos s;
        s.retener_comprobacion("ventas", std::chrono::seconds(30));
        bd::detalle::antes_de_comprobar_en_curso = [retener = bd::detalle::antes_de_comprobar_en_curso] {
            retener();  // the import's lines are in its open transaction
            EXPECT_TRUE(almacen_prueba::cambiar_clave_de_indice(core::database::DB_PATH(), "idx_relleno_b"));
        };
        error = almacen_prueba::mensaje_de([] { importar_por_consola(febrero()); });
        EXPECT_EQ(s.posicion("confirmada"), -1);
    }
    EXPECT_EQ(error.rfind("SQLite integrity_check: ", 0), 0u) << error;
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas + 1);
    EXPECT_EQ(guardado(), antes);
}

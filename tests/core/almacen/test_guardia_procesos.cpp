// Two DORVA processes on one store: each knows the other's commits, so
// neither checks the store in full for them, however they interleave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/almacen/almacen_prueba.hpp"
#include "core/almacen/bootstrap_bd.hpp"
#include "core/almacen/database.hpp"
#include "core/almacen/sqlite_context.hpp"
#include "core/plataforma/imprimir.hpp"
#include "core/servicios/equipo/oportunidades_unificadas.hpp"
#include "core/servicios/historial_generado.hpp"
#include "core/servicios/historial_por_meses.hpp"
#include "core/servicios/importacion/importador_consola.hpp"
#include "core/servicios/reglas/clientes_gestionables.hpp"
#include "soporte/entorno.hpp"

namespace bd = core::bootstrap_bd;
namespace ou = core::servicios::oportunidades_unificadas;

namespace {

// What the importing process reports to the test once it ends.
struct Informe {
    int estado = -1;
    int completas = -1;  // its full checks
};

// Reads `n` bytes whole from `fd`; false at its end.
bool leer_todo(int fd, void* destino, std::size_t n) {
    auto* p = static_cast<char*>(destino);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// The first `n` opportunities of the newest run of clients the team manages
// (a walk-in label's are never worked).
std::vector<std::int64_t> oportunidades(int n) {
    auto con = core::sqlite_context::abrir_lector(core::database::DB_PATH());
    SQLite::Statement q(con,
                        "SELECT o.oportunidad_id, c.razon_social FROM oportunidades o JOIN clientes c ON "
                        "c.cliente_id_orbel=o.cliente_id_orbel WHERE o.ejecucion_id=(SELECT MAX(ejecucion_id) FROM "
                        "ejecuciones_orbel) ORDER BY o.oportunidad_id");
    std::vector<std::int64_t> r;
    while (static_cast<int>(r.size()) < n && q.executeStep())
        if (core::servicios::clientes_gestionables::es_cliente_gestionable(
                core::plataforma::Valor{q.getColumn(1).getString()}))
            r.push_back(q.getColumn(0).getInt64());
    return r;
}

}  // namespace

// One process imports a month (the console's road) while this one records
// follow-ups: some while the other's load stands committed and its analysis
// waits (a reader of this process keeping the other's commit in the log,
// unfolded), the rest while the analysis runs. Nothing outside DORVA touched
// the store: neither process runs a full check, the load is analysed and
// every follow-up is stored.
TEST(GuardiaProcesos, UnaImportacionYSeguimientosALaVezNoSeVerificanEnteros) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion();
    const auto generado =
        pruebas::escribir_historial(carpeta, 17, 4000, 60, 80, 3, 13, core::plataforma::Fecha(2024, 7, 31));
    const auto [historial, julio] = pruebas::partir(generado, "07/2024");
    {
        almacen_prueba::Captura c;
        ASSERT_EQ(core::importador::importar_archivo(historial, "EMPRESA PRUEBA"),
                  core::importador::IMPORTACION_COMPLETA);
    }
    const auto ids = oportunidades(40);
    ASSERT_EQ(ids.size(), 40u);
    bd::detalle::olvidar_verificaciones();  // from here, a process of its own, vouched by the record
    const int completas = bd::detalle::verificaciones_completas();

    int aviso[2], sigue[2], informe[2];
    ASSERT_EQ(::pipe(aviso), 0);
    ASSERT_EQ(::pipe(sigue), 0);
    ASSERT_EQ(::pipe(informe), 0);
    std::fflush(nullptr);
    const pid_t otro = ::fork();
    ASSERT_GE(otro, 0);
    if (otro == 0) {
        // The importing process: told apart from the test by what it writes back.
        ::close(aviso[0]);
        ::close(sigue[1]);
        ::close(informe[0]);
        std::FILE* nada = std::fopen("/dev/null", "w");
        core::plataforma::redirigir_imprimir(nada);
        bd::detalle::olvidar_verificaciones();
        const int propias = bd::detalle::verificaciones_completas();
        core::importador::detalle::tras_confirmar = [&] {
            const char c = 'c';
            (void)!::write(aviso[1], &c, 1);
            char d;
            (void)!::read(sigue[0], &d, 1);
        };
        Informe r;
        try {
            r.estado = core::importador::importar_archivo(julio, "EMPRESA PRUEBA");
        } catch (...) {
            r.estado = -2;
        }
        r.completas = bd::detalle::verificaciones_completas() - propias;
        (void)!::write(informe[1], &r, sizeof r);
        ::_exit(0);
    }
    ::close(aviso[1]);
    ::close(sigue[0]);
    ::close(informe[1]);
    std::size_t siguiente = 0;
    std::vector<std::int64_t> guardados;  // the follow-up rows this process recorded
    const auto registrar = [&] {
        const auto r = ou::guardar_asignacion_y_estado(1, ids[siguiente++ % ids.size()], "ANA", "EN_GESTION");
        EXPECT_EQ(r.estado, "EN_GESTION");
        guardados.push_back(r.seguimiento_id);
    };
    {
        // The reader's snapshot opened before the other's commit keeps that
        // commit in the log, as a screen reading meanwhile would.
        auto lector = core::sqlite_context::abrir_lector(core::database::DB_PATH());
        lector.exec("BEGIN");
        (void)almacen_prueba::contar(lector, "SELECT COUNT(*) FROM cargas");
        char c = 0;
        ASSERT_TRUE(leer_todo(aviso[0], &c, 1));  // the other's load is committed
        for (int i = 0; i < 10; ++i) registrar();
        EXPECT_GT(std::filesystem::file_size(core::database::DB_PATH().string() + "-wal"), 0u);
    }
    const char d = 's';
    ASSERT_EQ(::write(sigue[1], &d, 1), 1);  // its analysis goes on, while this process records more
    ::close(sigue[1]);
    int estado = 0;
    pid_t terminado = 0;
    while ((terminado = ::waitpid(otro, &estado, WNOHANG)) == 0) registrar();
    Informe r;
    const bool leido = leer_todo(informe[0], &r, sizeof r);
    ::close(aviso[0]);
    ::close(informe[0]);
    ASSERT_EQ(terminado, otro);
    ASSERT_TRUE(leido);
    EXPECT_EQ(r.estado, core::importador::IMPORTACION_COMPLETA);
    EXPECT_EQ(r.completas, 0);
    EXPECT_EQ(bd::detalle::verificaciones_completas(), completas);
    auto con = core::sqlite_context::abrir_lector(core::database::DB_PATH());
    std::string lista;
    for (const auto id : guardados) lista += (lista.empty() ? "" : ",") + std::to_string(id);
    EXPECT_EQ(almacen_prueba::contar(con, "SELECT COUNT(*) FROM seguimiento WHERE seguimiento_id IN (" + lista + ")"),
              static_cast<long long>(guardados.size()));
    EXPECT_EQ(almacen_prueba::contar(con, "SELECT COUNT(*) FROM analisis_cargas WHERE estado_analisis='COMPLETADO'"),
              2);
}
